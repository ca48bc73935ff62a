/*
 * Checks that two ways of shaping a line agree: one system is handed the previously shaped line to
 * start from, the other shapes the full text every time. Each test keeps one string, shapes it in
 * both systems, compares the results through `expect_same`, then edits the string at a grapheme
 * boundary and goes round again. The line made in one step is the starting point of the next, so a
 * mistake in one step can carry into later ones. Edits come from fixed tables and fixed seeds, so
 * they repeat from run to run.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>
#include <string>
#include <vector>

#include "text_fixture.h"
#include "ui/scene.h"
#include "ui/text_boundaries.h"
#include "ui/text_system.h"

namespace {

ui::TextRun plain(size_t length) {
    ui::TextRun run;
    run.length = length;
    run.font = {ui_test::kFamily, ui::kWeightNormal, false};
    run.color = ui::hsla(0.6f, 0.5f, 0.3f);
    return run;
}

// Drawn at twice the size and a fractional origin.
QImage draw(const ui::ShapedLinePtr& line) {
    const ui::Size size = line->size();
    // The margin is in device pixels: the origin (3.3, 2.6) lands at (6.6, 5.2) after scaling, so
    // 24 and 16 leave room for the shift and for some ink outside the line's box.
    QImage image(static_cast<int>(size.width * 2) + 24, static_cast<int>(size.height * 2) + 16,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    ui::Scene scene;
    scene.primitives.push_back({ui::TextPrimitive{line, {3.3f, 2.6f}, ui::hsla(0, 0, 0.1f)}});
    ui::paint_scene(scene, painter);
    return image;
}

// Everything two lines answer, and optionally what they draw, is the same.
// Points are checked `grid` apart across, offsets `stride` apart.
void expect_same(const ui::ShapedLinePtr& a, const ui::ShapedLinePtr& b, bool pixels,
                 float grid = 2.5f, size_t stride = 1) {
    // Fatal checks guard what follows: the loops below use one text and one row count to index
    // into both lines. They leave only this helper, so callers must look at `HasFatalFailure`
    // themselves.
    ASSERT_EQ(a->text(), b->text());
    EXPECT_EQ(a->width(), b->width());
    ASSERT_EQ(a->wrap_count(), b->wrap_count());
    EXPECT_EQ(a->baseline(), b->baseline());
    const auto rows_a = a->row_boxes(), rows_b = b->row_boxes();
    for (size_t r = 0; r < rows_a.size(); ++r) {
        EXPECT_EQ(rows_a[r].start, rows_b[r].start) << "row " << r;
        EXPECT_EQ(rows_a[r].end, rows_b[r].end) << "row " << r;
        EXPECT_EQ(rows_a[r].bounds, rows_b[r].bounds) << "row " << r;
    }
    const std::string& text = a->text();
    const std::vector<size_t> edges = ui::grapheme_boundaries(text);
    // With a stride of 1 this also asks about offsets inside multi-byte characters and about the
    // end of the text.
    for (size_t i = 0; i <= text.size(); i += stride) {
        ASSERT_EQ(a->position_for_index(i), b->position_for_index(i)) << "at " << i;
    }
    // Each sampled edge is paired with the start, an edge about halfway to it, and the end, so
    // ranges are asked for both forwards and backwards.
    for (size_t k = 0; k < edges.size(); k += 3 * stride) {
        for (size_t j : {edges.front(), edges[k / 2], edges.back()}) {
            EXPECT_EQ(a->range_bounds(edges[k], j), b->range_bounds(edges[k], j))
                << edges[k] << "-" << j;
        }
    }
    const ui::Size size = b->size();
    // Starts above and left of the text and runs past its far sides, so points outside the line
    // are compared too. A step of 7 puts at least three samples in each 22-unit row.
    for (float y = -2; y < size.height + 4; y += 7) {
        for (float x = -3; x < size.width + 6; x += grid) {
            const auto ha = a->index_for_position({x, y}), hb = b->index_for_position({x, y});
            ASSERT_EQ(ha.index, hb.index) << x << "," << y;
            ASSERT_EQ(ha.exact, hb.exact) << x << "," << y;
        }
    }
    if (pixels) {
        EXPECT_TRUE(draw(a) == draw(b));
    }
}

}  // namespace

// A line reshaped only around each edit answers and draws as the whole line shaped again would,
// through runs of random edits on texts that wrap in different ways.
TEST(TextReshape, ReshapingAroundEditsEqualsShapingTheWholeLine) {
    // Fetched before `whole` is used, because `whole` adds no fonts of its own: the shared system
    // has registered the files by then.
    ui::TextSystem& around = ui_test::text_system();
    ui::TextSystem whole;
    whole.set_default_family(ui_test::kFamily);
    whole.set_reshaping_around_edits(false);
    const std::string reply =
        "The agent read the caf\xC3\xA9 menu twice, then wrote a short reply \xF0\x9F\x99\x82. ";
    struct Case {
        const char* name;
        std::string text;
        float size, width;
        int steps = 60;
    };
    // Some literals are split after an escape because `\x` takes in every hex digit that follows:
    // "\x88" joined to "ber" would read the b and e as part of the number.
    const Case cases[] = {
        {"prose with emoji", reply + reply + reply + reply, 15, 230},
        {"kerning and ligatures",
         "AVAT To Wa Ty. LT Yo office affluent fjord, \"quoted\" V. "
         "AWAY from T.V., raffle waffle Tyr Vy LY Fe Pa.",
         16, 140},
        {"combining marks",
         "cafe\xCC\x81 na\xC3\xAFve n\xCC\x83o e\xCC\x81\xCC\x81 a\xCC\x8A "
         "o\xCC\x88 u\xCC\x88"
         "ber stra\xC3\x9F"
         "e re\xCC\x81sume\xCC\x81",
         15, 110},
        {"tabs", "a\tb\tc words\tafter tabs\t\tand more words to wrap\tend", 14, 150},
        {"a word longer than the row",
         "supercalifragilisticexpialidocious and "
         "pneumonoultramicroscopicsilicovolcanoconiosis too",
         15, 90},
        {"hyphens, slashes and runs of spaces",
         "well-known and/or state-of-the-art  two   "
         "three    four ids: a-b-c-d-e-f-g-h x/y/z",
         15, 120},
        {"emoji clusters",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
         "\x91\xA7 family \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD thumb "
         "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA flag 1\xEF\xB8\x8F\xE2\x83\xA3 "
         "keycap \xE2\x9D\xA4\xEF\xB8\x8F heart \xF0\x9F\x99\x82\xF0\x9F\x99\x82",
         16, 120},
        {"Hebrew and Arabic",
         "the word \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D is hello and "
         "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 too, 123 words",
         15, 120},
        {"ideographs",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB"
         "\xA0\xE3\x81\xA8 English words \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
         15, 80},
        // Qt shapes a line past 4,096 UTF-16 units in pieces: edits take this one across.
        {"a paragraph of 4,000 characters",
         [&] {
             std::string long_text;
             for (int i = 0; i < 56; ++i) long_text += reply;
             return long_text + "some more words to go past it";
         }(),
         15, 600, 14},
    };
    const std::string pieces[] = {
        "a",    "e",      "\xC3\xA9", "\xCC\x81",         " ",  "  ",      "-", "W", "AV", "T.",
        "ffi ", "fjord ", "words ",   "\xF0\x9F\x99\x82", "\t", "\xD7\xA9"};
    // One generator runs through all the cases without being seeded again, so adding, removing or
    // reordering a case changes the edits of those after it.
    std::mt19937 random(105);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.text;
        // Null on the first step, so that step has no earlier line to start from. Later it owns
        // the line passed as `edited_from`, which is only a raw pointer, and keeps it alive during
        // the call.
        ui::ShapedLinePtr last;
        for (int step = 0; step < c.steps; ++step) {
            SCOPED_TRACE(step);
            const auto a = around.shape_line(text, c.size, 22, std::vector{plain(text.size())},
                                             {.wrap_width = c.width, .edited_from = last.get()});
            const auto b = whole.shape_line(text, c.size, 22, std::vector{plain(text.size())},
                                            {.wrap_width = c.width});
            ASSERT_TRUE(a && b);
            expect_same(a, b, step % 6 == 0);
            if (HasFatalFailure()) return;
            last = a;
            // Computed afresh each step, since an inserted combining mark can join the character
            // before it and remove a boundary.
            const std::vector<size_t> edges = ui::grapheme_boundaries(text);
            const size_t at = edges[random() % edges.size()];
            // About one edit in three erases. The end is up to 5 bytes further on, rounded up to a
            // boundary, so no cluster is cut; it may equal `at`, and then the same text is shaped
            // again. The lookup relies on the edges including the end of the text.
            if (random() % 3 == 0 && text.size() > 8) {
                const size_t to = *std::lower_bound(edges.begin(), edges.end(),
                                                    std::min(text.size(), at + random() % 6));
                text.erase(at, to - at);
            } else {
                // A tab or right-to-left text makes a line shape whole: typed only late.
                const size_t kinds =
                    step < c.steps * 5 / 6 ? std::size(pieces) - 2 : std::size(pieces);
                // With 60 steps, steps 0 to 49 pick from the first 14 pieces and steps 50 to 59
                // from all 16. New entries must go before the last two to keep that split.
                text.insert(at, pieces[random() % kinds]);
            }
        }
    }
}

// Qt shapes a line longer than 4,096 UTF-16 units in pieces, cut every 4,096 units whatever falls
// there (kerned pairs, a colour cluster): edits before, at and after the cuts move them, and the
// rows around the old and the new cuts come out as shaping the whole line makes them.
TEST(TextReshape, ALineShapedInPiecesIsCutWhereTheWholeLineIs) {
    ui::TextSystem& around = ui_test::text_system();
    ui::TextSystem whole;
    whole.set_default_family(ui_test::kFamily);
    whole.set_reshaping_around_edits(false);
    std::string text;
    // Four rounds add 75 bytes but 70 UTF-16 units, so the loop stops at 9,000 bytes and 8,400
    // units: long enough for cuts at 4,096 and 8,192.
    for (int i = 0; text.size() < 9000; ++i) {
        text += i % 4 ? "AVAVAV To Wa caf\xC3\xA9 " : "AVAVAV To Wa \xF0\x9F\x99\x82 ";
    }
    struct Edit {
        size_t at, erase;
        const char* insert;
    };
    // Offsets are UTF-8 bytes, not UTF-16 units: byte 4,096 of the starting text is unit 3,823,
    // somewhat before the first cut.
    const Edit edits[] = {{0, 0, ""},       {100, 0, "x"},   {4000, 0, "yy"}, {4090, 0, "AV"},
                          {6000, 3, ""},    {8190, 0, "W"},  {8800, 0, "z "}, {50, 5, ""},
                          {9100, 0, " AV"}, {4096, 9, "VA"}, {20, 0, "To "}};
    std::mt19937 random(4096);
    ui::ShapedLinePtr last;
    for (int step = 0; step < 24; ++step) {
        SCOPED_TRACE(step);
        const auto a = around.shape_line(text, 15, 22, std::vector{plain(text.size())},
                                         {.wrap_width = 600, .edited_from = last.get()});
        const auto b =
            whole.shape_line(text, 15, 22, std::vector{plain(text.size())}, {.wrap_width = 600});
        // Every seventh offset and every 21st edge are compared, and pixels at steps 0, 8 and 16.
        expect_same(a, b, step % 8 == 0, 9, 7);
        if (HasFatalFailure()) return;
        last = a;
        const std::vector<size_t> edges = ui::grapheme_boundaries(text);
        // Rounds an offset up to a grapheme boundary and clamps it to the text, so the edit at
        // 9,100 appends to a shorter string. The edges describe the text before this step's edit,
        // so both ends must be looked up before `erase` changes it.
        const auto edge = [&](size_t at) {
            return *std::lower_bound(edges.begin(), edges.end(), std::min(at, text.size()));
        };
        const size_t k = static_cast<size_t>(step) + 1;
        // Step 0 shapes the text as built and then applies entry 1; step 9 applies entry 10, the
        // last. Later steps insert "AV" at a random place, about half of them without asking to
        // erase anything.
        const Edit e = k < std::size(edits)
                           ? edits[k]
                           : Edit{random() % text.size(), random() % 2 ? 0 : random() % 8, "AV"};
        const size_t at = edge(e.at);
        text.erase(at, edge(at + e.erase) - at);
        text.insert(at, e.insert);
    }
}
