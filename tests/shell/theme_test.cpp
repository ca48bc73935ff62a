/*
 * Checks the colours of the dark and light themes and how theme::pick chooses between the two.
 * Colours are stored as Hsla and compared as 8-bit RGBA text. The choice depends on VELMORA_THEME
 * and on the appearance passed in; the environment belongs to the whole process, so the tests that
 * change it hold a ScopedEnv meanwhile.
 */
#include "theme/theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace {

// The casts keep the low eight bits after each shift: 0x131210 gives r 0x13, g 0x12 and b 0x10.
ui::Rgba hex(uint32_t rgb, uint8_t alpha = 0xff) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb), alpha};
}

std::string show(ui::Rgba c) {
    char out[16];
    std::snprintf(out, sizeof out, "%02x%02x%02x/%02x", c.r, c.g, c.b, c.a);
    return out;
}

}  // namespace

TEST(Theme, TwelveColoursInBothVariants) {
    struct Case {
        const char* name;
        // A pointer to member lets one row name a field that the loop reads from both themes.
        ui::Hsla Theme::*colour;
        ui::Rgba dark, light;
    };
    const Case cases[] = {
        {"background", &Theme::background, hex(0x131210), hex(0xfaf9f6)},
        {"text", &Theme::text, hex(0xece8e1), hex(0x1c1a17)},
        {"text_soft", &Theme::text_soft, hex(0xece8e1), hex(0x2f2c28)},
        {"muted", &Theme::muted, hex(0xaba59b), hex(0x59544d)},
        {"faint", &Theme::faint, hex(0x706b64), hex(0x7a746b)},
        {"border", &Theme::border, hex(0x3a3631), hex(0xd6d0c5)},
        {"surface_strong", &Theme::surface_strong, hex(0x2a2724), hex(0xe9e5de)},
        {"surface", &Theme::surface, hex(0x1d1b18), hex(0xf1eee8)},
        {"hover", &Theme::hover, hex(0xece8e1, 0x0d), hex(0x1c1a17, 0x0a)},
        {"pressed", &Theme::pressed, hex(0xece8e1, 0x17), hex(0x1c1a17, 0x12)},
        {"accent", &Theme::accent, hex(0xd98b7a), hex(0x8f2d1f)},
        {"selection", &Theme::selection, hex(0xece8e1, 0x33), hex(0x1c1a17, 0x26)},
    };
    const Theme dark = Theme::dark(), light = Theme::light();
    for (const Case& c : cases) {
        // Comparing text hides Hsla differences too small to change an 8-bit channel, and a
        // failure prints readable hex.
        EXPECT_EQ(show(ui::to_rgba(dark.*c.colour)), show(c.dark)) << c.name;
        EXPECT_EQ(show(ui::to_rgba(light.*c.colour)), show(c.light)) << c.name;
    }
    // Compared as stored, without the rounding to bytes used above.
    EXPECT_EQ(dark.text, dark.text_soft);
}

TEST(Theme, PickHonoursTheVariableExactlyThenTheAppearance) {
    using A = ui::Appearance;
    struct Case {
        std::optional<std::string> variable;
        A appearance;
        bool dark;
    };
    // An unset variable, an empty one and an unknown word all leave the choice to the appearance.
    // Case and spaces matter: "Dark" with a light appearance stays light.
    const Case cases[] = {
        {std::nullopt, A::Dark, true},
        {std::nullopt, A::VibrantDark, true},
        {std::nullopt, A::Light, false},
        {std::nullopt, A::VibrantLight, false},
        {"dark", A::Light, true},
        {"dark", A::VibrantLight, true},
        {"light", A::Dark, false},
        {"light", A::VibrantDark, false},
        {"Dark", A::Light, false},
        {" dark", A::Light, false},
        {"dark ", A::Light, false},
        {"LIGHT", A::Dark, true},
        {"", A::Dark, true},
        {"", A::Light, false},
        {"system", A::Dark, true},
    };
    for (const Case& c : cases) {
        testing_support::ScopedEnv env;
        c.variable ? env.set("VELMORA_THEME", *c.variable) : env.unset("VELMORA_THEME");
        EXPECT_EQ(theme::pick(c.appearance), c.dark ? Theme::dark() : Theme::light())
            << '"' << c.variable.value_or("(unset)") << "\" " << static_cast<int>(c.appearance);
    }
}

TEST(Theme, PickReadsTheVariableOnEveryCall) {
    testing_support::ScopedEnv env;
    env.set("VELMORA_THEME", "light");
    EXPECT_EQ(theme::pick(ui::Appearance::Dark), Theme::light());
    // A value cached by the first call would still give the light theme here.
    setenv("VELMORA_THEME", "dark", 1);
    EXPECT_EQ(theme::pick(ui::Appearance::Light), Theme::dark());
    unsetenv("VELMORA_THEME");
    EXPECT_EQ(theme::pick(ui::Appearance::Light), Theme::light());
}
