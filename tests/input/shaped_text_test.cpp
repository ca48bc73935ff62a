/*
 * Checks how text is cut into hard lines, wrapped into rows and mapped between byte indexes and
 * points. Each layout is made by filling a text state, taking its display form and shaping that at
 * a width. Two text systems, each built once and shared, let the last test compare incremental
 * shaping with shaping from scratch after the same random edits.
 */
#include "input/shaped_text.h"

#include <gtest/gtest.h>

#include <random>

#include "embedded_assets_fonts.h"
#include "fixtures.h"
#include "ui/gui_application.h"

using input_test::RecordingHost;

namespace {

// Built on the first call and kept for the whole run. The application object has to exist before
// the text system is made. The font spans only point at the embedded bytes, and a true result from
// add_fonts fails the test that called first.
ui::TextSystem& text_system() {
    static ui::TextSystem* system = [] {
        ui::ensure_gui_application();
        auto* ts = new ui::TextSystem();
        std::vector<std::span<const uint8_t>> fonts;
        for (const auto& name : assets::fonts::names()) {
            auto bytes = assets::fonts::find(name);
            fonts.emplace_back(bytes->data(), bytes->size());
        }
        EXPECT_FALSE(ts->add_fonts(fonts));
        ts->set_default_family("Libre Franklin");
        return ts;
    }();
    return *system;
}

// The same fonts, shaping every line whole.
ui::TextSystem& whole_system() {
    // The call to text_system() comes first because it loads the fonts; none are added here. With
    // reshaping around edits turned off, this system is the reference for the comparison test.
    static ui::TextSystem* system = [] {
        text_system();
        auto* ts = new ui::TextSystem();
        ts->set_default_family("Libre Franklin");
        ts->set_reshaping_around_edits(false);
        return ts;
    }();
    return *system;
}

// The cast to a reference throws std::bad_cast if a line was wrapped by something other than the
// text system. Keep the layout alive while using the result.
const ui::ShapedLine& shaped(const input::Layout::Line& line) {
    return *dynamic_cast<const input::TextSystemLine&>(*line.wrapped).line();
}

// The 20 is the row height that the tests count on, as in four rows making a height of 80.
input::TextLook look() {
    return {{"Libre Franklin"}, 16, 20, ui::hsla(0, 0, 0.1f), ui::hsla(0, 0, 0.6f), 1};
}

// Shapes from scratch, with no earlier layout to build on. The marked range is set straight on the
// state after the text, so no composition has to be played through a host.
input::Layout shape(const std::string& text, float width,
                    std::optional<input::ByteRange> marked = std::nullopt) {
    input::TextState s("Message");
    RecordingHost host;
    s.set_text(text, host);
    s.marked_range = marked;
    return input::shape_layout(text_system(), input::display_of(s), look(), width);
}

}  // namespace

TEST(ShapedText, OneLinePerHardLineWithItsStart) {
    const auto layout = shape("one\n\ntwo \xC3\xA9\n", 400);
    ASSERT_EQ(layout.lines.size(), 4u);
    // The newline belongs to no line's length but does move the next start: "two é" starts at 5,
    // is 6 bytes long, and its newline at 11 puts the last, empty line at 12.
    const size_t starts[] = {0, 4, 5, 12};
    const size_t lens[] = {3, 0, 6, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.lines[i].start, starts[i]) << i;
        EXPECT_EQ(layout.lines[i].wrapped->len(), lens[i]) << i;
    }
    EXPECT_EQ(layout.visual_line_count(), 4u);
    EXPECT_EQ(layout.total_height(), 80.0f);
}

TEST(ShapedText, WrapsAtTheWidthAndFindsPositionsBothWays) {
    const std::string text = "the quick brown fox jumps over the lazy dog again and again";
    const auto wide = shape(text, 2000);
    const auto narrow = shape(text, 120);
    EXPECT_EQ(wide.visual_line_count(), 1u);
    EXPECT_GT(narrow.visual_line_count(), 2u);
    // The input's height stops growing at five rows, however many the text wraps into.
    EXPECT_EQ(input::input_height(narrow.visual_line_count(), 20),
              20.0f * std::min<size_t>(narrow.visual_line_count(), 5));
    float last_y = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const ui::Point p = narrow.position(i);
        EXPECT_GE(p.y, last_y) << i;  // rows only go down
        last_y = p.y;
        // The point of an index, nudged into its row, leads back to it.
        const size_t back = narrow.index_at({p.x, p.y + 10});
        // An index just after a space can lie at a wrap, where the end of one row and the start of
        // the next compete for it, so those are left out.
        if (i > 0 && i < text.size() && text[i - 1] != ' ') {
            EXPECT_EQ(back, i) << i;
        }
    }
    // Points outside the text clamp to its first or last index.
    EXPECT_EQ(narrow.index_at({-50, -50}), 0u);
    EXPECT_EQ(narrow.index_at({5000, 5000}), text.size());
}

// A composition is part of the line it stands in: marking byte 1 neither splits "abc" nor changes
// its length.
TEST(ShapedText, ShapesThePlaceholderWhileEmptyAndACompositionInPlace) {
    const auto placeholder = shape("", 400);
    EXPECT_EQ(*placeholder.text, "Message");
    ASSERT_EQ(placeholder.lines.size(), 1u);
    const auto composing = shape("abc", 400, input::ByteRange{1, 2});
    ASSERT_EQ(composing.lines.size(), 1u);
    EXPECT_EQ(composing.lines[0].wrapped->len(), 3u);
}

// A layout built on the last one, reshaping only the lines an edit touched and only their rows
// around the edit, is the layout a full shaping gives: the same hard lines, starts, rows and
// positions.
TEST(ShapedText, TakingOverUnchangedLinesEqualsShapingAgain) {
    const std::string pieces[] = {"a",
                                  "word ",
                                  "caf\xC3\xA9 ",
                                  "\xF0\x9F\x99\x82",
                                  "\n",
                                  "\n\n",
                                  "a longer run of words that wraps at the narrow width "};
    // The fixed seed repeats the same edits in each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(20);
    input::TextState s("Message");
    RecordingHost host;
    std::optional<input::Layout> last;
    for (int step = 0; step < 400; ++step) {
        std::string text = *s.content;
        // The offset may fall inside a character. The broken halves that such an edit leaves are
        // replaced by valid_utf8 before the text is set.
        const size_t at = random() % (text.size() + 1);
        const size_t cut = std::min<size_t>(random() % 12, text.size() - at);
        if (random() % 3 == 0) {
            text.erase(at, cut);
        } else {
            text.insert(at, pieces[random() % std::size(pieces)]);
        }
        s.set_text(input::editing::valid_utf8(text), host);
        // About one step in eight uses the narrow width, so the previous layout has often been
        // wrapped at another width than the one now asked for.
        const float width = random() % 8 == 0 ? 90.0f : 160.0f;
        const auto display = input::display_of(s);
        // The first step has no earlier layout and passes null. Later steps build on the one kept
        // from the step before.
        input::Layout kept =
            input::shape_layout(text_system(), display, look(), width, last ? &*last : nullptr);
        const input::Layout fresh = input::shape_layout(whole_system(), display, look(), width);
        ASSERT_EQ(kept.lines.size(), fresh.lines.size()) << step;
        for (size_t k = 0; k < fresh.lines.size(); ++k) {
            ASSERT_EQ(kept.lines[k].start, fresh.lines[k].start) << step << " line " << k;
            ASSERT_EQ(kept.lines[k].wrapped->len(), fresh.lines[k].wrapped->len()) << step;
            ASSERT_EQ(kept.lines[k].wrapped->wrap_count(), fresh.lines[k].wrapped->wrap_count())
                << step;
            const ui::ShapedLine &a = shaped(kept.lines[k]), &b = shaped(fresh.lines[k]);
            // Floats are compared exactly, since reused rows must not drift from freshly shaped
            // ones even by rounding.
            ASSERT_EQ(a.width(), b.width()) << step;
            ASSERT_EQ(a.baseline(), b.baseline()) << step;
            const auto rows_a = a.row_boxes(), rows_b = b.row_boxes();
            for (size_t r = 0; r < rows_b.size(); ++r) {
                ASSERT_EQ(rows_a[r].start, rows_b[r].start) << step << " line " << k;
                ASSERT_EQ(rows_a[r].end, rows_b[r].end) << step << " line " << k;
                ASSERT_EQ(rows_a[r].bounds, rows_b[r].bounds) << step << " line " << k;
            }
        }
        ASSERT_EQ(kept.visual_line_count(), fresh.visual_line_count());
        for (size_t i = 0; i <= s.content->size(); ++i) {
            ASSERT_EQ(kept.position(i), fresh.position(i)) << step << " at " << i;
        }
        // The grid starts left of the text and runs past the wrap width, so clamping at the sides
        // is compared too.
        for (float y = 0; y < fresh.total_height(); y += 9) {
            for (float x = -2; x < width + 4; x += 6) {
                ASSERT_EQ(kept.index_at({x, y}), fresh.index_at({x, y})) << step;
            }
        }
        // Moved only after the comparisons, which still read kept. Carrying it on lets an error
        // from one reuse surface in later steps.
        last = std::move(kept);
    }
}
