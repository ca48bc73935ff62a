/*
 * Draws single controls without a window on screen and checks their bounds, text and pixels
 * against the theme and the zoom level. A Drawn lays a control out in a small frame; the tests
 * look up its bounds by element id and derive from them the points at which to sample colour. The
 * zoom level is a global, so a Zoomed has to be declared before the Drawn it should affect.
 * Expected colours are blended from the theme and compared within a tolerance per channel.
 */
#include "controls/controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "ui/element_state.h"
#include "ui/frame.h"
#include "zoom/zoom.h"

namespace {

// Built on the first call and never deleted, so the fonts load once and stay valid for every frame
// in the run. If add_fonts returns something true, the failure is charged to whichever test called
// first.
ui::TextSystem& text_system() {
    static ui::TextSystem* system = [] {
        auto* ts = new ui::TextSystem();
        const auto files = theme::font_files();
        EXPECT_FALSE(ts->add_fonts(files));
        ts->set_default_family("Libre Franklin");
        return ts;
    }();
    return *system;
}

// One control drawn alone at the top left of a 200 x 100 window in the theme's background.
struct Drawn {
    // The control is moved into the root, so each Drawn needs a freshly built one. Aligning to the
    // start keeps the row from stretching the control to the window's height, which would spoil
    // the height checks.
    Drawn(ui::AnyElement control, const Theme& theme, std::optional<ui::Point> mouse = {})
        : frame(ui::div()
                    .size_full()
                    .bg(theme.background)
                    .flex_row()
                    .items_start()
                    .child(std::move(control)),
                {{200, 100}, 16, mouse}, text_system(), state) {}

    // An unknown id gives default bounds instead of stopping the test, so a missing control shows
    // up as wrong sizes or colours.
    ui::Bounds bounds(const char* id) const { return frame.bounds_of(id).value_or(ui::Bounds{}); }
    // Rasterizes the whole frame again on each call. Coordinates are cut to whole pixels, so y =
    // 5.5 reads row 5.
    ui::Rgba pixel(float x, float y) const {
        return frame.rasterize().at(static_cast<int>(x), static_cast<int>(y));
    }

    // Must stay declared above frame: members are initialised in declaration order, and the
    // frame's constructor is handed this store.
    ui::ElementStateStore state;
    ui::Frame frame;
};

// Sets the zoom level for one test.
struct Zoomed {
    explicit Zoomed(float level) { zoom::LEVEL = level; }
    // Goes back to 1 and not to the level before, so two of these should not be alive at once.
    ~Zoomed() { zoom::LEVEL = 1.0f; }
};

// Alpha is not compared. The channels are promoted to int before the subtraction, so a negative
// difference does not wrap.
bool near(ui::Rgba got, ui::Rgba want, int tolerance = 4) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

std::string show(ui::Rgba c) {
    char out[16];
    std::snprintf(out, sizeof out, "%02x%02x%02x", c.r, c.g, c.b);
    return out;
}

// A colour of the theme drawn over the theme's background.
ui::Rgba over(ui::Hsla colour, const Theme& theme, float opacity = 1) {
    const ui::Rgba top = ui::to_rgba(colour), ground = ui::to_rgba(theme.background);
    const float a = top.a / 255.0f * opacity;
    auto mix = [a](uint8_t t, uint8_t g) {
        return static_cast<uint8_t>(t * a + g * (1 - a) + 0.5f);
    };
    return {mix(top.r, ground.r), mix(top.g, ground.g), mix(top.b, ground.b), 255};
}

}  // namespace

TEST(Pill, SizesFollowTheZoomLevelButNotItsRounding) {
    const Theme theme = Theme::dark();
    // Height and padding are the expected pixels after zooming, with the padding counted per side:
    // a quiet pill has 12 at zoom 1 and 6 at zoom 0.5.
    struct Case {
        float zoom;
        uint8_t kind;
        float height, padding;
    };
    const Case cases[] = {
        {1.0f, controls::Filled, 32, 16},   {1.5f, controls::Filled, 48, 24},
        {1.0f, controls::Outlined, 32, 16}, {2.0f, controls::Outlined, 64, 32},
        {1.0f, controls::Quiet, 32, 12},    {0.5f, controls::Quiet, 16, 6},
    };
    for (const Case& c : cases) {
        Zoomed zoomed(c.zoom);
        Drawn short_label(controls::pill(c.kind, "pill", "Go", false, theme), theme);
        Drawn long_label(controls::pill(c.kind, "pill", "Go somewhere far", false, theme), theme);
        const ui::Bounds b = short_label.bounds("pill");
        EXPECT_FLOAT_EQ(b.size.height, c.height) << c.zoom << " kind " << int(c.kind);
        EXPECT_FLOAT_EQ(long_label.bounds("pill").size.height, c.height);
        // A longer label may only widen the pill; the height above stays the same for both.
        EXPECT_GT(long_label.bounds("pill").size.width, b.size.width);
        // The label sits after the padding and the outline's unscaled pixel.
        const float inset = c.padding + (c.kind == controls::Outlined ? 1 : 0);
        // Asserted, not just expected, because the next lines index the first text.
        ASSERT_EQ(short_label.frame.texts().size(), 1u);
        EXPECT_NEAR(short_label.frame.texts()[0].bounds.origin.x - b.origin.x, inset, 0.5f);
        // Outlined at zoom 2 has an inset of 32 + 1 = 33, so the pill is 66 pixels wider than its
        // text.
        EXPECT_NEAR(b.size.width - short_label.frame.texts()[0].bounds.size.width, 2 * inset, 1.0f);
    }
    // Fully round at any size: the corner shows the background, the middle of the end the fill.
    Zoomed zoomed(1.5f);
    Drawn filled(controls::pill(controls::Filled, "pill", "Go", false, theme), theme);
    const ui::Bounds b = filled.bounds("pill");
    // At zoom 1.5 the pill is 48 high, so a full round has a radius of 24. A point one pixel in
    // from both edges is about 32 from the corner's centre and so lies outside the curve.
    EXPECT_TRUE(near(filled.pixel(b.origin.x + 1, b.origin.y + 1), ui::to_rgba(theme.background)));
    // Four pixels in is still within the 24 of padding, so the label cannot colour this sample.
    EXPECT_TRUE(near(filled.pixel(b.origin.x + 4, b.origin.y + b.size.height / 2),
                     ui::to_rgba(theme.text)));
}

TEST(Pill, KindsHoverAndDisabled) {
    struct Case {
        const char* name;
        uint8_t kind;
        // The disabled rows also put the mouse over the pill, to show that disabling wins: opacity
        // 0.4 and not the hover's 0.86, and a plain arrow.
        bool disabled, hovered;
        const char* probe;  // "fill": inside the padding; "border": the top edge's middle
        // A pointer to member, so one row can be read from both the dark and the light theme.
        ui::Hsla Theme::*colour;
        float opacity;
        ui::CursorStyle cursor;
    };
    using C = ui::CursorStyle;
    // The quiet rows expect the plain background even under the mouse, so there only the cursor
    // tells the hover.
    const Case cases[] = {
        {"filled", controls::Filled, false, false, "fill", &Theme::text, 1, C::Arrow},
        {"filled hovered", controls::Filled, false, true, "fill", &Theme::text, 0.86f,
         C::PointingHand},
        {"filled disabled", controls::Filled, true, true, "fill", &Theme::text, 0.4f, C::Arrow},
        {"outlined", controls::Outlined, false, false, "border", &Theme::muted, 1, C::Arrow},
        {"outlined hovered", controls::Outlined, false, true, "border", &Theme::text, 1,
         C::PointingHand},
        {"outlined disabled", controls::Outlined, true, true, "border", &Theme::muted, 0.4f,
         C::Arrow},
        {"quiet", controls::Quiet, false, false, "fill", &Theme::background, 1, C::Arrow},
        {"quiet hovered", controls::Quiet, false, true, "fill", &Theme::background, 1,
         C::PointingHand},
    };
    for (const Theme& theme : {Theme::dark(), Theme::light()}) {
        for (const Case& c : cases) {
            // A lambda because each case draws the pill twice and a built element is used up by
            // its Drawn.
            const auto control = [&] {
                return controls::pill(c.kind, "pill", "Label", c.disabled, theme);
            };
            // A first drawing without the mouse finds where the pill lies; only then can the
            // second one place the mouse at its centre.
            const ui::Bounds b = Drawn(control(), theme).bounds("pill");
            const ui::Point inside{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
            Drawn drawn(control(), theme, c.hovered ? std::optional(inside) : std::nullopt);
            // Six pixels in lies inside even the quiet pill's padding of 12, left of the label.
            // The border probe reads the top row, where the outline is.
            const ui::Rgba got = std::string(c.probe) == "fill"
                                     ? drawn.pixel(b.origin.x + 6, b.origin.y + b.size.height / 2)
                                     : drawn.pixel(b.origin.x + b.size.width / 2, b.origin.y);
            const ui::Rgba want = over(theme.*c.colour, theme, c.opacity);
            EXPECT_TRUE(near(got, want)) << c.name << ": " << show(got) << " not " << show(want);
            // The cursor column is compared only for rows with the mouse over the pill.
            if (c.hovered) {
                EXPECT_EQ(drawn.frame.cursor(), c.cursor) << c.name;
            }
        }
    }
}

TEST(Switch, TrackAndKnob) {
    struct Case {
        float zoom;
        bool on;
    };
    const Case cases[] = {{1.0f, true}, {1.0f, false}, {1.5f, true}, {2.0f, false}};
    for (const Theme& theme : {Theme::dark(), Theme::light()}) {
        for (const Case& c : cases) {
            Zoomed zoomed(c.zoom);
            Drawn drawn(controls::switch_("switch", c.on, theme), theme);
            const ui::Bounds b = drawn.bounds("switch");
            const float z = c.zoom;
            EXPECT_FLOAT_EQ(b.size.width, 36 * z);
            EXPECT_FLOAT_EQ(b.size.height, 20 * z);
            // The frame aligns its child to the top, so this offset comes from the switch itself
            // and scales with the zoom.
            EXPECT_FLOAT_EQ(b.origin.y, 4 * z);
            // The knob's centre: one border, the padding and half the knob in from its end.
            const float inset = 1 + 2 * z + 7 * z;
            // At zoom 1.5 the inset is 1 + 3 + 10.5 = 14.5 and the width 54, so a switch that is
            // on has its knob's centre 39.5 from the left.
            const float knob_x = c.on ? b.origin.x + b.size.width - inset : b.origin.x + inset;
            // The mirrored point at the other end, where the bare track should show.
            const float other_x = c.on ? b.origin.x + inset : b.origin.x + b.size.width - inset;
            const float mid_y = b.origin.y + b.size.height / 2;
            const ui::Rgba knob = ui::to_rgba(c.on ? theme.background : theme.muted);
            const ui::Rgba track = ui::to_rgba(c.on ? theme.text : theme.background);
            EXPECT_TRUE(near(drawn.pixel(knob_x, mid_y), knob))
                << c.zoom << " " << c.on << " " << show(drawn.pixel(knob_x, mid_y));
            EXPECT_TRUE(near(drawn.pixel(other_x, mid_y), track))
                << c.zoom << " " << c.on << " " << show(drawn.pixel(other_x, mid_y));
            // The outline: the text colour when on, muted when off, one pixel at every zoom.
            const ui::Rgba edge = drawn.pixel(b.origin.x + b.size.width / 2, b.origin.y);
            EXPECT_TRUE(near(edge, ui::to_rgba(c.on ? theme.text : theme.muted), 24)) << show(edge);
            // Reads the second row. At zoom 2 a scaled outline would still cover it, so the switch
            // that is off would show muted there and fail.
            EXPECT_TRUE(
                near(drawn.pixel(b.origin.x + b.size.width / 2, b.origin.y + 1.5f), track, 24));
        }
    }
}

TEST(Label, CapitalsByTheFullMapping) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // One character can become two: ß turns into SS and the single ligature ﬁ into FI, which a
    // mapping of one character to one cannot do.
    const Case cases[] = {{"Straße", "STRASSE"}, {"agents", "AGENTS"}, {"ﬁle", "FILE"}};
    const Theme theme = Theme::light();
    for (const Case& c : cases) {
        Drawn drawn(controls::label(c.text, theme), theme);
        EXPECT_TRUE(drawn.frame.has_text(c.shown)) << c.text;
        // The text as given must be gone, not drawn beside the capitals.
        EXPECT_FALSE(drawn.frame.has_text(c.text)) << c.text;
    }
}

TEST(Display, TextInTheDisplayFaceScaled) {
    Zoomed zoomed(2.0f);
    const Theme theme = Theme::dark();
    Drawn small(ui::div().child(controls::display("Velmora", 10)), theme);
    Drawn large(ui::div().child(controls::display("Velmora", 20)), theme);
    ASSERT_TRUE(small.frame.has_text("Velmora"));
    const float small_h = small.frame.texts()[0].bounds.size.height;
    const float large_h = large.frame.texts()[0].bounds.size.height;
    // Compares a ratio and not fixed heights, so the check does not depend on the face's exact
    // line height.
    EXPECT_NEAR(large_h / small_h, 2.0f, 0.2f);
    EXPECT_GE(small_h, 20.0f);  // 10 px at zoom 2
}
