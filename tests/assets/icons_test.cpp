/*
 * Checks the embedded icons through Assets::load: which names it finds, which near misses it
 * refuses, and that each SVG follows the shared drawing style. The name list below drives the
 * loading, style and drawing tests, so an icon has to be in it to be covered. The last test also
 * rasterises the icons into one PNG sheet for viewing by eye.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include "embedded_assets_icons.h"
#include "main/assets.h"
#include "ui/svg_raster.h"

namespace {

// Must match the embedded set: the count is compared with it, so adding or removing an icon fails
// the loading test until this list follows.
const char* const kIcons[] = {
    "account.svg",  "bluesky.svg",     "caret.svg", "chat.svg",   "copied.svg",      "copy.svg",
    "follow.svg",   "hide-labels.svg", "home.svg",  "image.svg",  "inbox.svg",       "jobs.svg",
    "like.svg",     "liked.svg",       "logo.svg",  "memory.svg", "mention.svg",     "mic.svg",
    "plus.svg",     "quote.svg",       "reply.svg", "repost.svg", "routines.svg",    "search.svg",
    "settings.svg", "shell-up.svg",    "shell.svg", "shield.svg", "show-labels.svg", "snail.svg",
    "spiral.svg",   "threads.svg",     "x.svg",
};

// Gives an empty string when the name is unknown, which callers have to tell apart from a real
// drawing. The size is passed along because the bytes need not end in a null.
std::string text_of(std::string_view name) {
    auto bytes = Assets::load(name);
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::string attribute(const std::string& svg, const std::string& name) {
    std::smatch m;
    // [^>]* keeps the search inside the opening svg tag, so attributes of inner shapes don't
    // count. The space before the name stops "width" from matching inside "stroke-width". The name
    // goes into the pattern unescaped.
    if (std::regex_search(svg, m, std::regex("<svg[^>]* " + name + "=\"([^\"]*)\""))) return m[1];
    return {};
}

}  // namespace

TEST(Assets, LoadsEveryIconByItsExactName) {
    EXPECT_EQ(assets::icons::names().size(), std::size(kIcons));
    for (const char* name : kIcons) {
        auto bytes = Assets::load(name);
        ASSERT_TRUE(bytes) << name;
        // Handed out from the program's own data, the same bytes every time.
        EXPECT_EQ(bytes->data(), Assets::load(name)->data()) << name;
    }
}

TEST(Assets, OtherPathsFindNothing) {
    const char* const misses[] = {
        "X.svg", "Mic.svg", "icons/x.svg", "/x.svg",  "./x.svg",     "x.svg ", " x.svg", "x",
        "mic",   "",        "x.SVG",       "x.svg\n", "spiral.svg/", "shell",
    };
    for (const char* path : misses) EXPECT_FALSE(Assets::load(path)) << '"' << path << '"';
    // Six characters, the last one a null. A lookup that compared C strings would stop at the null
    // and wrongly find x.svg.
    EXPECT_FALSE(Assets::load(std::string_view("x.svg\0", 6)));
}

TEST(Assets, ListsNothingForAnyPrefix) {
    for (const char* prefix : {"", "x", "x.svg", "icons/", "/"})
        EXPECT_TRUE(Assets::list(prefix).empty()) << prefix;
}

TEST(Assets, IconsAreStrokedDrawings) {
    struct Heavy {
        const char* name;
        const char* stroke;
    };
    // These icons have a heavier stroke and a box other than 24 by 24; icons not listed here must
    // have stroke 1.5 and the standard box.
    const Heavy heavy[] = {{"x.svg", "3.4"},        {"shell.svg", "3.4"}, {"spiral.svg", "3.4"},
                           {"shell-up.svg", "3.4"}, {"logo.svg", "5.5"},  {"snail.svg", "5.5"}};
    for (const char* name : kIcons) {
        const std::string svg = text_of(name);
        ASSERT_FALSE(svg.empty()) << name;
        EXPECT_EQ(svg.back(), '\n') << name;
        EXPECT_TRUE(ui::svg_is_valid(Assets::load(name).value())) << name;
        EXPECT_EQ(attribute(svg, "fill"), "none") << name;
        EXPECT_EQ(attribute(svg, "stroke-linecap"), "round") << name;
        EXPECT_EQ(attribute(svg, "stroke-linejoin"), "round") << name;
        // Stays null for an icon of the standard style.
        const Heavy* own = nullptr;
        for (const Heavy& h : heavy)
            if (std::string_view(h.name) == name) own = &h;
        if (own) {
            EXPECT_EQ(attribute(svg, "stroke-width"), own->stroke) << name;
            EXPECT_NE(attribute(svg, "viewBox"), "0 0 24 24") << name;
        } else {
            EXPECT_EQ(attribute(svg, "stroke-width"), "1.5") << name;
            EXPECT_EQ(attribute(svg, "viewBox"), "0 0 24 24") << name;
        }
    }
    // Both pass the same style checks, so this alone would notice one file holding a copy of the
    // other.
    EXPECT_NE(text_of("shell.svg"), text_of("spiral.svg"));
}

// Draws every icon into one sheet (build/.../artefacts/icons.png) to look at, and checks
// that each one paints inside its box.
TEST(Assets, ContactSheet) {
    const int cell = 96, icon = 64, columns = 6;
    // Rounds up so that a part-filled last row gets its place: 33 icons in 6 columns give (33 + 5)
    // / 6 = 6 rows.
    const int rows = static_cast<int>((std::size(kIcons) + columns - 1) / columns);
    const ui::Rgba ground{250, 249, 246, 255}, ink{28, 26, 23, 255};
    ui::Raster sheet = ui::blank_raster(columns * cell, rows * cell, ground);
    for (size_t i = 0; i < std::size(kIcons); ++i) {
        // Wide drawings keep their proportions.
        float w = 24, h = 24;
        // If the box can't be parsed, w and h keep their 24 and the icon is drawn square.
        std::sscanf(attribute(text_of(kIcons[i]), "viewBox").c_str(), "0 0 %f %f", &w, &h);
        // The longer side gets 64 pixels and the other shrinks in proportion: a box of 48 by 24
        // becomes 64 by 32.
        const int width = w >= h ? icon : static_cast<int>(icon * w / h);
        const int height = h >= w ? icon : static_cast<int>(icon * h / w);
        auto raster = ui::rasterize_svg(Assets::load(kIcons[i]).value(), width, height, ink);
        ASSERT_TRUE(raster) << kIcons[i];
        int painted = 0;
        for (const ui::Rgba& p : raster->pixels) painted += p.a > 0;
        // For a 64 by 64 icon of 4096 pixels, more than 81 and fewer than 2457 must be painted.
        // This catches a blank drawing as well as a shape that was filled instead of stroked.
        EXPECT_GT(painted, width * height / 50) << kIcons[i] << " draws almost nothing";
        EXPECT_LT(painted, width * height * 3 / 5) << kIcons[i] << " is mostly ink";
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        // Centres the drawing in its cell. Icon 7 sits in column 1, row 1; at 64 by 32 its corner
        // lands at 96 + 16 = 112 across and 96 + 32 = 128 down.
        ui::blit(sheet, *raster, col * cell + (cell - width) / 2, row * cell + (cell - height) / 2);
    }
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "artefacts";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(ui::save_png(sheet, (dir / "icons.png").string()));
}
