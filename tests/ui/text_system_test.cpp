/*
 * Pins down what shaped lines answer about carets, hits, rows and ranges, and how the text system
 * caches lines, picks families and reports bad fonts. Most tests go through `shape`, which uses
 * the shared system at size 16 and line height 20; those numbers return in the expected row
 * positions. As cached lines outlive a test there, tests that compare line pointers clear the
 * cache first. The last test sets the shared system beside one with separate drawing of colour
 * clusters turned off, and expects equal answers and equal pixels.
 */
#include "ui/text_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/text.h"
#include "ui/text_boundaries.h"

namespace {

// One run must cover the whole text in bytes, so callers that change the text need a new run with
// it.
std::vector<ui::TextRun> plain(std::string_view text) {
    ui::TextRun run;
    run.length = text.size();
    run.font = {ui_test::kFamily, ui::kWeightNormal, false};
    return {run};
}

ui::ShapedLinePtr shape(std::string_view text, ui::ShapeOptions options = {}) {
    return ui_test::text_system().shape_line(text, 16, 20, plain(text), options);
}

// Byte offsets where a character starts, and the end.
std::vector<size_t> boundaries(std::string_view s) {
    std::vector<size_t> out;
    for (size_t i = 0; i < s.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for
        // them alone. For "a\xC3\xA9b" the result is 0, 1, 3 and the end, 4.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    }
    out.push_back(s.size());
    return out;
}

TEST(TextSystem, OffsetsAreUtf8BytesAcrossMultiByteCharacters) {
    // The "b" stands in a literal of its own because `\xA9b` would be read as one longer hex
    // escape.
    const char* texts[] = {
        "a\xC3\xA9"
        "b",
        "caf\xC3\xA9 \xF0\x9F\x98\x80 ok", "\xE4\xB8\xAD\xE6\x96\x87x",
        "x\xF0\x9F\x91\x8D\xF0\x9F\x91\x8D"
        "y",
        "plain ascii"};
    for (const char* t : texts) {
        const std::string text = t;
        const auto line = shape(text);
        ASSERT_EQ(line->len(), text.size()) << text;
        const std::vector<size_t> at = boundaries(text);
        // Below zero, so the first caret, at x = 0, also passes the strict comparison.
        float last_x = -1;
        for (size_t i : at) {
            const ui::Point p = line->position_for_index(i);
            EXPECT_EQ(p.y, 0) << text << " @" << i;
            EXPECT_GT(p.x, last_x) << text << " @" << i;  // every character has width
            last_x = p.x;
            // A point at the caret position comes back to the same offset.
            const auto hit = line->index_for_position({p.x, 10});
            // Together with the rising x values this shows that caret positions and offsets map
            // one to one on an unwrapped line.
            EXPECT_EQ(hit.index, i) << text << " @" << i;
        }
        EXPECT_FLOAT_EQ(line->position_for_index(0).x, 0) << text;
        EXPECT_NEAR(line->position_for_index(text.size()).x, line->width(), 1.5) << text;
        // A byte inside a character answers as the character's start.
        for (size_t k = 0; k + 1 < at.size(); ++k) {
            // For the first text the characters start at 0, 1 and 3, so the only inner offset
            // tried is 2, which must give the x of offset 1.
            for (size_t inside = at[k] + 1; inside < at[k + 1]; ++inside) {
                EXPECT_EQ(line->position_for_index(inside).x, line->position_for_index(at[k]).x)
                    << text << " @" << inside;
            }
        }
        // Outside the text: the nearest end, not exact.
        EXPECT_EQ(line->index_for_position({-50, 10}).index, 0u) << text;
        // Being past the end shows in `exact`, not in the index, which is the same as for a caret
        // at the end.
        const auto past = line->index_for_position({line->width() + 50, 10});
        EXPECT_EQ(past.index, text.size()) << text;
        EXPECT_FALSE(past.exact) << text;
        EXPECT_TRUE(line->index_for_position({1, 10}).exact) << text;
    }
}

TEST(TextSystem, NearestOffsetRoundsToTheCloserEdgeOfACharacter) {
    const std::string text = "W\xC3\xA9W";  // W é W
    const auto line = shape(text);
    // The two-byte character fills bytes 1 to 3, so its edges are the carets at 1 and 3. A point a
    // quarter of the way across goes to 1 and one at three quarters to 3; offset 2 is never an
    // answer.
    const float a = line->position_for_index(1).x, b = line->position_for_index(3).x;
    EXPECT_EQ(line->index_for_position({a + (b - a) * 0.25f, 5}).index, 1u);
    EXPECT_EQ(line->index_for_position({a + (b - a) * 0.75f, 5}).index, 3u);
}

TEST(TextSystem, WrapsAtTheWidthAndAnswersPerRow) {
    const std::string text = "one two three four five six";
    const auto whole = shape(text);
    // Half the measured width forces at least one wrap whatever the font's exact advances are.
    const auto wrapped = shape(text, {.wrap_width = whole->width() / 2});
    EXPECT_EQ(whole->wrap_count(), 0u);
    // Fatal, because `rows[1]` is read further down.
    ASSERT_GE(wrapped->wrap_count(), 1u);
    EXPECT_LE(wrapped->width(), whole->width() / 2 + 0.5f);
    EXPECT_FLOAT_EQ(wrapped->size().height, 20.0f * static_cast<float>(wrapped->rows()));

    const auto rows = wrapped->row_boxes();
    ASSERT_EQ(rows.size(), wrapped->rows());
    EXPECT_EQ(rows.front().start, 0u);
    EXPECT_EQ(rows.back().end, text.size());
    for (size_t i = 1; i < rows.size(); ++i) {
        // Rows share their boundary offset, so no byte is lost at a wrap: the space at a break
        // belongs to one of the two rows. That shared offset could mean the end of one row or the
        // start of the next, and the checks below settle it as the start of the next.
        EXPECT_EQ(rows[i].start, rows[i - 1].end);
        EXPECT_FLOAT_EQ(rows[i].bounds.origin.y, 20.0f * static_cast<float>(i));
        // The first offset of a row sits at its left edge, one row down.
        const ui::Point p = wrapped->position_for_index(rows[i].start);
        EXPECT_FLOAT_EQ(p.y, 20.0f * static_cast<float>(i));
        EXPECT_NEAR(p.x, 0, 0.01);
        EXPECT_EQ(wrapped->index_for_position({0.1f, p.y + 5}).index, rows[i].start);
    }
    // A range across the first wrap gives one rectangle per row it touches.
    const auto rects = wrapped->range_bounds(2, rows[1].start + 2);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_FLOAT_EQ(rects[0].origin.y, 0);
    EXPECT_FLOAT_EQ(rects[1].origin.y, 20);
    EXPECT_NEAR(rects[1].origin.x, 0, 0.01);
    // A range inside one row: one rectangle from x of start to x of end.
    const auto one = wrapped->range_bounds(1, 3);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].origin.x, wrapped->position_for_index(1).x, 0.01);
    EXPECT_NEAR(one[0].size.width,
                wrapped->position_for_index(3).x - wrapped->position_for_index(1).x, 0.01);
}

TEST(TextSystem, TruncatesWithAnEllipsisToFit) {
    const std::string text = "A rather long account name that will not fit";
    const auto whole = shape(text);
    const auto cut = shape(text, {.truncate_width = 100});
    EXPECT_TRUE(cut->truncated());
    EXPECT_LE(cut->width(), 100.0f);
    // Guards the subtraction below: with fewer than three bytes, `size() - 3` would wrap round to
    // a huge unsigned value.
    ASSERT_GE(cut->text().size(), 3u);
    EXPECT_EQ(cut->text().substr(cut->text().size() - 3), "\xE2\x80\xA6");
    // `text()` of a truncated line is what is shown, not what was passed in. The ellipsis takes
    // three UTF-8 bytes, and what is left without them must be a prefix of the original.
    EXPECT_EQ(text.compare(0, cut->text().size() - 3, cut->text(), 0, cut->text().size() - 3), 0);
    const auto fits = shape(text, {.truncate_width = whole->width() + 1});
    EXPECT_FALSE(fits->truncated());
    EXPECT_EQ(fits->text(), text);
}

TEST(TextSystem, LineBreaksSplitTextIntoLinesWithTheirRuns) {
    ui::TextRun bold = plain("ab\ncd")[0];
    // Run lengths count the line break as well: 4 bytes for "ab\nc" and 1 for "d" make up the 5
    // bytes of the text. The bold run therefore crosses the break and has to be divided between
    // the two lines.
    bold.length = 4;  // "ab\nc"
    bold.font.weight = ui::kWeightBold;
    ui::TextRun rest = plain("d")[0];
    const std::vector<ui::TextRun> runs{bold, rest};
    const auto lines = ui_test::text_system().shape_text("ab\ncd", 16, 20, runs);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->text(), "ab");
    EXPECT_EQ(lines[1]->text(), "cd");
    const auto empty = ui_test::text_system().shape_text("", 16, 20, plain(""));
    // Empty text still gives one line with one row, so a caller has something with a height to
    // place a caret in.
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0]->rows(), 1u);
}

TEST(TextSystem, CachesShapedLinesUntilTwoFramesGoUnused) {
    ui::TextSystem& ts = ui_test::text_system();
    ts.clear_cache();
    // Holding this pointer matters: while the line is alive its address can't be given to a new
    // one, so a different address below really means another line.
    const auto first = shape("cached words");
    EXPECT_EQ(shape("cached words").get(), first.get());
    EXPECT_NE(shape("cached words", {.wrap_width = 30}).get(), first.get());
    ts.finish_frame();
    EXPECT_EQ(shape("cached words").get(), first.get());  // used again: kept
    // The first call ends the frame in which the line was last asked for; the second ends a frame
    // in which nobody asked for it, and that one drops it from the cache.
    ts.finish_frame();
    ts.finish_frame();
    EXPECT_NE(shape("cached words").get(), first.get());  // unused for a frame: shaped anew
}

TEST(TextSystem, ACallersHashFindsTheLineOfTheSameTextAndRuns) {
    ui::TextSystem& ts = ui_test::text_system();
    ts.clear_cache();
    const std::string text = "hashed words";
    const auto runs = plain(text);
    auto bold = runs;
    bold[0].font.weight = ui::kWeightBold;
    // The text's hash is the seed for hashing the runs, so the result depends on both. A caller
    // must hash the same text and runs it passes to `shape_line`.
    const auto hash = [&](const std::vector<ui::TextRun>& r) {
        return ui::TextSystem::hash_runs(ui::TextSystem::hash_text(text), r);
    };
    // Shaped without a hash and then found with one; the bold line below goes the other way. Both
    // work only if the system's own hash agrees with the caller's.
    const auto own = ts.shape_line(text, 16, 20, runs);
    EXPECT_EQ(ts.shape_line(text, 16, 20, runs, {}, hash(runs)).get(), own.get());
    const auto heavy = ts.shape_line(text, 16, 20, bold, {}, hash(bold));
    EXPECT_NE(heavy.get(), own.get());
    // The lines differ in width too, so the weight has reached the shaping and not just the cache
    // key.
    EXPECT_GT(heavy->width(), own->width());
    EXPECT_EQ(ts.shape_line(text, 16, 20, bold).get(), heavy.get());
    // The rest of the key still tells lines apart.
    EXPECT_NE(ts.shape_line(text, 16, 20, runs, {.wrap_width = 40}, hash(runs)).get(), own.get());
    // Neither font size nor wrap width is part of the caller's hash, so these lookups must miss
    // although the hash is unchanged.
    EXPECT_NE(ts.shape_line(text, 18, 20, runs, {}, hash(runs)).get(), own.get());
}

TEST(TextSystem, MetricsFollowTheFontAskedFor) {
    ui::TextSystem& ts = ui_test::text_system();
    const ui::Font regular{ui_test::kFamily, ui::kWeightNormal, false};
    const ui::FontMetrics small = ts.metrics(regular, 16);
    const ui::FontMetrics large = ts.metrics(regular, 32);
    // Looser than an exact doubling, which leaves room for metrics that are rounded at each size.
    EXPECT_GT(large.line_height, small.line_height * 1.5f);
    // Asked again after the other size, so an answer remembered for one size must not be returned
    // for the other.
    EXPECT_EQ(ts.metrics(regular, 16).line_height, small.line_height);
    EXPECT_EQ(ts.metrics(regular, 32).ascent, large.ascent);
}

TEST(TextSystem, FamiliesFallBack) {
    ui::TextSystem& ts = ui_test::text_system();
    EXPECT_EQ(ts.resolve_family("Libre Franklin"), "Libre Franklin");
    EXPECT_EQ(ts.resolve_family("Comfortaa"), "Comfortaa");
    EXPECT_EQ(ts.resolve_family(""), "Libre Franklin");
    // An unknown family gives the default set by the fixture.
    EXPECT_EQ(ts.resolve_family("No Such Family"), "Libre Franklin");
    // A monospaced family this machine lacks draws in the platform's fixed-width font.
    const std::string mono = ts.resolve_family("Menlo");
    // Holds only on a machine without Menlo: where it is installed, the name could resolve to
    // itself.
    EXPECT_NE(mono, "Libre Franklin");
    EXPECT_NE(mono, "Menlo");
    const std::vector<ui::TextRun> runs{{4, {"Menlo"}, {}, {}, {}, {}}};
    const auto m = ts.shape_line("iiii", 16, 20, runs);
    const auto w = ts.shape_line("WWWW", 16, 20, runs);
    // Four narrow and four wide letters come out equally wide only in a fixed-width font, so this
    // checks the font used for shaping as well as the resolved name.
    EXPECT_NEAR(m->width(), w->width(), 0.5);
}

TEST(TextSystem, FontRegistrationReportsWhatFailed) {
    // A system of its own, so the failed registrations are not made through the one the other
    // tests share.
    ui::TextSystem ts;
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    const std::vector<std::span<const uint8_t>> fonts{std::span<const uint8_t>(junk),
                                                      std::span<const uint8_t>()};
    const auto error = ts.add_fonts(fonts);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "couldn't register 2 of 2 fonts");
    // A bad font doesn't stop the rest from being tried: each failure has its own cause, numbered
    // from 1 with its size in bytes. `text()` joins the message and the causes with colons.
    ASSERT_EQ(error->causes.size(), 2u);
    EXPECT_EQ(error->text(),
              "couldn't register 2 of 2 fonts: font 1 of 2 (5 bytes) is not a font this system "
              "can read: font 2 of 2 (0 bytes) is not a font this system can read");
    // An empty list is no error.
    EXPECT_FALSE(ts.add_fonts({}));
}

// A colour font's clusters stand in their lines as placeholders and are drawn apart: what the
// lines answer and what they draw is what shaping them in place gives.
TEST(TextSystem, ColourClustersDrawnApartAreWhatShapingThemInPlaceGives) {
    ui::TextSystem& apart = ui_test::text_system();
    ui::TextSystem in_place;
    in_place.set_default_family(ui_test::kFamily);
    // The one setting that differs between the two systems, so a mismatch below points to the
    // separate drawing.
    in_place.set_colour_clusters_apart(false);
    const std::string reply =
        "The agent read the caf\xC3\xA9 menu twice, then wrote \xF0\x9F\x99\x82. ";
    struct Case {
        std::string text;
        float size;
        std::optional<float> wrap;
    };
    const Case cases[] = {
        {"a short reply \xF0\x9F\x99\x82.", 15, std::nullopt},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 a family, "
         "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD a thumb, \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
         "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 flags, 1\xEF\xB8\x8F\xE2\x83\xA3 a keycap",
         16, std::nullopt},
        {"\xF0\x9F\x99\x82\xF0\x9F\x99\x82\xF0\x9F\x99\x82", 24, std::nullopt},
        {"\xE2\x98\xBA \xE2\x9D\xA4 \xE2\x9D\xA4\xEF\xB8\x8F \xE2\x9C\x93 text and emoji", 14,
         std::nullopt},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x99\x82 \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", 16,
         std::nullopt},
        {reply + reply + reply, 15, 140.0f},
        {"\xF0\x9F\x99\x82\xF0\x9F\x99\x82\xF0\x9F\x99\x82\xF0\x9F\x99\x82\xF0\x9F\x99\x82", 20,
         30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The split falls on the last cluster boundary before the middle plus one. Three four-byte
        // emoji make 12 bytes, so the search starts at 7 and finds 4: runs of 4 and 8 bytes.
        ui::TextRun first, second;
        // Two looks, parted between clusters.
        first.length = ui::previous_grapheme_boundary(c.text, c.text.size() / 2 + 1);
        second.length = c.text.size() - first.length;
        first.font = {ui_test::kFamily, ui::kWeightNormal, false};
        second.font = {ui_test::kFamily, ui::kWeightMedium, false};
        second.color = ui::hsla(0.6f, 1, 0.4f);
        const std::vector<ui::TextRun> runs = {first, second};
        const ui::ShapeOptions options{c.wrap, std::nullopt};
        const auto a = apart.shape_line(c.text, c.size, 22, runs, options);
        const auto b = in_place.shape_line(c.text, c.size, 22, runs, options);
        ASSERT_TRUE(a && b);
        // Exact equality, without a tolerance: a placeholder has to take up precisely the advance
        // its cluster would have.
        EXPECT_EQ(a->width(), b->width());
        EXPECT_EQ(a->wrap_count(), b->wrap_count());
        EXPECT_EQ(a->baseline(), b->baseline());
        const auto rows_a = a->row_boxes(), rows_b = b->row_boxes();
        ASSERT_EQ(rows_a.size(), rows_b.size());
        for (size_t r = 0; r < rows_a.size(); ++r) {
            EXPECT_EQ(rows_a[r].start, rows_b[r].start);
            EXPECT_EQ(rows_a[r].end, rows_b[r].end);
            EXPECT_EQ(rows_a[r].bounds, rows_b[r].bounds);
        }
        const std::vector<size_t> edges = ui::grapheme_boundaries(c.text);
        for (size_t i : edges) {
            EXPECT_EQ(a->position_for_index(i), b->position_for_index(i)) << i;
            // Pairs each edge with the start, itself and the end, which covers backward and empty
            // ranges.
            for (size_t j : {edges.front(), i, edges.back()}) {
                EXPECT_EQ(a->range_bounds(i, j), b->range_bounds(i, j)) << i << "-" << j;
            }
        }
        const ui::Size size = b->size();
        // Sampled finely enough to land several times within each cluster and row, and on past
        // every side of the line.
        for (float y = -2; y < size.height + 4; y += 5) {
            for (float x = -3; x < size.width + 6; x += 1.5f) {
                const auto ha = a->index_for_position({x, y}), hb = b->index_for_position({x, y});
                EXPECT_EQ(ha.index, hb.index) << x << "," << y;
                EXPECT_EQ(ha.exact, hb.exact) << x << "," << y;
            }
        }
        // Drawn at a fractional origin, both give the same pixels.
        const auto draw = [&](ui::TextSystem& ts) {
            ui::ElementStateStore state;
            ui::StyledText text(c.text);
            text.highlight(first.length, c.text.size(),
                           {.color = second.color, .weight = ui::kWeightMedium});
            ui::Div root = ui::div()
                               .pl(ui::px(3.3f))
                               .pt(ui::px(2.6f))
                               .text_size(ui::px(c.size))
                               .line_height(ui::px(22))
                               .text_color(ui::hsla(0, 0, 0.1f));
            // The left padding comes out of the box width, so it is added back: a wrap of 140
            // needs a box of 143.3 for the text to break where the shaped line did.
            if (c.wrap) root = std::move(root).w(ui::px(*c.wrap + 3.3f));
            root = std::move(root).child(std::move(text));
            ui::Frame frame(std::move(root), {{size.width + 12, size.height + 8}, 16, std::nullopt},
                            ts, state);
            return frame.rasterize(2, ui::hsla(0, 0, 1));
        };
        const ui::Pixels pa = draw(apart), pb = draw(in_place);
        EXPECT_TRUE(pa.data == pb.data);
    }
}

}  // namespace
