/*
 * Checks how parsed markdown becomes elements and text runs. Most tests draw a reply in a
 * ReplyWindow and ask it for element ids, shown texts and bounds, while those on colours and fonts
 * call markdown::styled or markdown::with_selection directly and inspect the returned runs without
 * a window. Element keys follow from the "r" prefix and the position in the document, so a test
 * can name an element without searching for it. Offsets and run lengths count UTF-8 bytes, not
 * characters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "markdown/render.h"
#include "markdown/view.h"

namespace {

using markdown_test::ReplyWindow;

TEST(MarkdownRender, BlocksAreKeyedFromThePrefix) {
    ReplyWindow w("one\n\ntwo\n\nthree");
    for (const char* id : {"r.0", "r.1", "r.2"}) EXPECT_TRUE(w.window->has_id(id)) << id;
    EXPECT_TRUE(w.window->has_text("two"));
    // Nested blocks carry their item's key: "r.{block}.{item}.{block}".
    ReplyWindow list("- a\n- b\n\n  > c");
    // In "r.0.1.1.0" the list is block 0, the second item is 1, the quote is that item's second
    // block, 1, and the paragraph inside the quote is 0.
    for (const char* id : {"r.0.0.0", "r.0.1.0", "r.0.1.1.0"})
        EXPECT_TRUE(list.window->has_id(id)) << id;
}

TEST(MarkdownRender, OnlyAHeadingAfterTheFirstBlockGetsRoomAbove) {
    ReplyWindow w("# First\n\ntext\n\n## Second");
    const ui::Bounds first = w.bounds("r.0"), text = w.bounds("r.1"), second = w.bounds("r.2");
    EXPECT_EQ(first.origin.y, 10);  // the window's padding only
    // The distance is measured from the paragraph's bottom edge to the heading's top edge, 20 px
    // in all; half a pixel is left for rounding in the layout.
    EXPECT_NEAR(second.origin.y - (text.origin.y + text.size.height), 12 + 8, 0.5);
    EXPECT_GT(first.size.height, second.size.height);  // 24 px against 20 px text
}

TEST(MarkdownRender, ListsShowTheirMarkers) {
    ReplyWindow ordered("3. three\n4. four");
    EXPECT_TRUE(ordered.window->has_text("3."));
    EXPECT_TRUE(ordered.window->has_text("4."));
    // A list may start at zero, so a start number of 0 must not be taken for a missing one.
    ReplyWindow zero("0. zero");
    EXPECT_TRUE(zero.window->has_text("0."));
    ReplyWindow bullets("- a\n- b");
    EXPECT_TRUE(bullets.window->has_text("\u2022"));
}

TEST(MarkdownRender, HeaderCellsShowCapitalsButKeepTheirText) {
    ReplyWindow w("| Name | `code` size |\n|---|---|\n| x | y |");
    // has_text sees what is drawn, so the capitals must show up here and the written form must
    // not.
    EXPECT_TRUE(w.window->has_text("NAME"));
    EXPECT_FALSE(w.window->has_text("Name"));
    EXPECT_TRUE(w.window->has_text("code SIZE"));  // inline code keeps its case
    // A selection of the header takes the text as written.
    w.click(w.point_of("r.0.0.0", 0), 3);
    // Three clicks take the whole cell. The selection holds "Name" although "NAME" is drawn, so
    // the capitals must not change the text that the element hands to the selection.
    EXPECT_EQ(w.selection().text, "Name");
}

TEST(MarkdownRender, ATableIsAtLeastEightyPixelsAColumnWide) {
    // Three columns of 80 px need 240 px and the reply has 200, so the minimum decides the widths
    // and not an equal share of about 67 px.
    ReplyWindow w("| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |", 200);
    const ui::Bounds last = w.bounds("r.0.1.2");
    const ui::Bounds first = w.bounds("r.0.1.0");
    // From the left of column 0 to the left of column 2 there are two whole columns, 160 px; the 1
    // allows for rounding.
    EXPECT_GE(last.origin.x - first.origin.x, 2 * 80 - 1);
    // Wider than the reply: it scrolls sideways, without tools.
    EXPECT_TRUE(w.window->has_id("block:r.0"));
    EXPECT_FALSE(w.window->has_id("copy:r.0"));
    EXPECT_FALSE(w.window->has_id("wrap"));
}

TEST(MarkdownRender, AlignmentsPlaceTheCellText) {
    ReplyWindow w("| left | mid | right |\n|:--|:-:|--:|\n| a | b | c |");
    // These bounds belong to the cell's text, which is narrower than its column; that is why their
    // position shows the alignment.
    const ui::Bounds a = w.bounds("r.0.1.0"), b = w.bounds("r.0.1.1"), c = w.bounds("r.0.1.2");
    const ui::Bounds mid = w.bounds("r.0.0.1");
    // Each column is a third of the table; a sits at its start, c at its end, b in its middle.
    EXPECT_LT(a.size.width, 40);
    // Header and body text are centred in the same column, so their midpoints agree although one
    // is wider than the other.
    EXPECT_NEAR(b.origin.x + b.size.width / 2, mid.origin.x + mid.size.width / 2, 2);
    EXPECT_GT(c.origin.x, b.origin.x + 100);
}

TEST(MarkdownRender, WithSelectionCutsRunsAtMostInThree) {
    // The two colours differ, so comparing a run's background with pick is enough to tell whether
    // the run lies in the selection.
    const ui::Hsla code_bg{0.1f, 0.1f, 0.9f, 1}, pick{0.5f, 0.5f, 0.5f, 0.3f};
    ui::TextRun plain, code;
    plain.length = 4;
    code.length = 6;
    code.background = code_bg;
    struct Case {
        std::size_t start, end;
        std::vector<std::pair<std::size_t, bool>> want;  // (length, on the selection colour)
    };
    // The runs cover bytes 0 to 4 and 4 to 10. For 2..7 the plain run splits into 2 outside and 2
    // inside, the code run into 3 inside and 3 outside. The two inner pieces stay separate because
    // each keeps the style of its own run. For 5..6 the code run alone is cut, into 1, 1 and 4.
    const Case cases[] = {
        {2, 7, {{2, false}, {2, true}, {3, true}, {3, false}}},
        {0, 10, {{4, true}, {6, true}}},
        {5, 6, {{4, false}, {1, false}, {1, true}, {4, false}}},
        {4, 4, {{4, false}, {6, false}}},  // empty: unchanged
        {6, 3, {{4, false}, {6, false}}},  // reversed: unchanged
    };
    for (const auto& c : cases) {
        const auto runs = markdown::with_selection({plain, code}, c.start, c.end, pick);
        // The sizes must agree before the loop below uses the same index for both lists.
        ASSERT_EQ(runs.size(), c.want.size()) << c.start << ".." << c.end;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].length, c.want[i].first) << c.start << ".." << c.end << " #" << i;
            EXPECT_EQ(runs[i].background == pick, c.want[i].second) << c.start << " #" << i;
        }
    }
    // Outside the selection the code background stays.
    const auto runs = markdown::with_selection({plain, code}, 0, 5, pick);
    // 0..5 takes the plain run and one byte of the code, so the last run is bytes 5 to 10 of the
    // code.
    EXPECT_EQ(runs.back().background, code_bg);
}

TEST(MarkdownRender, RunsFollowTheMarks) {
    const Theme theme = Theme::light();
    const auto blocks = markdown::parse("**b** *i* `c` ~~s~~ [l](u)");
    const auto& run = std::get<markdown::Paragraph>(blocks[0].kind).text;
    const auto look = markdown::styled("k", run, theme, markdown::BodyText, {});
    // Five marked spans with four single spaces between them make nine runs: the marked ones have
    // even indices, the spaces odd ones.
    ASSERT_EQ(look.runs.size(), 9u);
    EXPECT_EQ(look.runs[0].font.weight, ui::kWeightMedium);
    EXPECT_TRUE(look.runs[2].font.italic);
    EXPECT_EQ(look.runs[4].font.family, "Menlo");
    EXPECT_EQ(look.runs[4].background, theme.surface);
    EXPECT_TRUE(look.runs[6].strikethrough);
    EXPECT_EQ(look.runs[8].underline, (ui::Underline{theme.muted, 1, false}));
    EXPECT_EQ(look.runs[1].font.family, "Libre Franklin");
    // The same text in the heading style: unmarked text (run 1 is a space) changes its family,
    // inline code does not.
    const auto heading = markdown::styled("k", run, theme, markdown::HeadingText, {});
    EXPECT_EQ(heading.runs[1].font.family, "Comfortaa");
    EXPECT_EQ(heading.runs[4].font.family, "Menlo");
}

TEST(MarkdownRender, TheFirstFindMatchAndAFittingSelectionAreHighlighted) {
    const Theme theme = Theme::light();
    markdown::Inline run;
    run.append("abcabc", {});
    // Writes one character per byte, '#' where the run has a background. It suits only texts
    // without inline code, whose own background would also show as '#'.
    const auto marked = [&](const markdown::Styled& look) {
        std::string out;
        for (const auto& r : look.runs) out += std::string(r.length, r.background ? '#' : '.');
        return out;
    };
    markdown::Copier find;
    // "abcabc" has a b at bytes 1 and 4. Only the first is marked, and the capital in the query
    // does not matter.
    find.find = find::literal("B");
    EXPECT_EQ(marked(markdown::styled("k", run, theme, markdown::BodyText, find)), ".#....");
    // A match that runs from one style into the next is highlighted across both, by bytes.
    markdown::Inline styled_run;
    styled_run.append("Élan ", {});
    styled_run.append("vital", markdown::Marks{.bold = true});
    // The query matches without its outer spaces. É takes two bytes, so "lan vi" covers bytes 2 to
    // 8 of the 11: four in the first style and two in the bold one.
    find.find = find::literal("  LAN VI ");
    const auto look = markdown::styled("k", styled_run, theme, markdown::BodyText, find);
    EXPECT_EQ(marked(look), "..######...");
    EXPECT_NE(look.runs.back().font.weight, look.runs.front().font.weight);  // styles kept
    struct Case {
        std::string key;
        std::size_t start, end;
        std::string want;
    };
    const Case cases[] = {
        {"k", 1, 3, ".##..."},
        {"other", 1, 3, "......"},  // another element's
        {"k", 2, 9, "......"},      // left from a longer text
    };
    for (const auto& c : cases) {
        markdown::Copier copier;
        copier.selection = markdown::Copier::Selected{c.key, c.start, c.end};
        EXPECT_EQ(marked(markdown::styled("k", run, theme, markdown::BodyText, copier)), c.want)
            << c.key << " " << c.start << ".." << c.end;
    }
    // A range that cuts a character in two is not drawn either.
    markdown::Inline accented;
    accented.append("h\xc3\xa9", {});
    markdown::Copier cut;
    // The text is three bytes long and é takes bytes 1 and 2, so an end at 2 falls inside it. The
    // whole range is then left undrawn, the h included.
    cut.selection = markdown::Copier::Selected{"k", 0, 2};
    EXPECT_EQ(marked(markdown::styled("k", accented, theme, markdown::BodyText, cut)), "...");
}

TEST(MarkdownRender, AParagraphThatIsATileAddressShowsItsCard) {
    struct Case {
        std::string text;
        std::optional<std::string> link;  // none: drawn as an ordinary paragraph
    };
    const Case cases[] = {
        {"at://did:plc:abc123/ing.dasl.masl/3kx",
         "https://tiles.velmora.example.com/@did:plc:abc123/3kx"},
        {"  at://did:web:x.example/ing.dasl.masl/rk~1  ",
         "https://tiles.velmora.example.com/@did:web:x.example/rk~1"},
        // The space form has no browser link: without live tiles it stays text.
        {"at:space/did:plc:s/app.x/self/did:plc:u/ing.dasl.masl/rk", std::nullopt},
        {"see at://did:plc:abc123/ing.dasl.masl/3kx", std::nullopt},
        {"at://did:plc:abc123/other.collection/3kx", std::nullopt},
    };
    for (const auto& c : cases) {
        ReplyWindow w(c.text);
        const auto paragraph = std::get<markdown::Paragraph>(markdown::parse(c.text)[0].kind);
        // The card is named by the address itself and not by a block key. The address is read from
        // the parsed paragraph, since the source may have spaces around it.
        const std::string card = paragraph.text.text + ".tile";
        EXPECT_EQ(w.window->has_id(card), c.link.has_value()) << c.text;
        // The card takes the place of the paragraph, so exactly one of the two ids may exist.
        EXPECT_EQ(w.window->has_id("r.0"), !c.link.has_value()) << c.text;
        if (!c.link) continue;
        EXPECT_TRUE(w.window->has_text("Web Tile"));
        w.cx.click(*w.window, card);
        // Each case has its own window and therefore its own list, so comparing the whole list
        // also proves that one click opened just one link.
        EXPECT_EQ(w.cx.test_services().opened_urls, std::vector<std::string>{*c.link}) << c.text;
    }
}

}  // namespace
