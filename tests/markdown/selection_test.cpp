/*
 * Drives the mouse over a drawn reply and reads the global markdown::Selection to see what
 * presses, drags and releases left in it. The selection names one element by key and holds two
 * byte offsets into its text: the anchor where the press landed and the head that follows the
 * pointer. Screen points come from point_of, which finds them by clicking, so a search for a point
 * replaces the selection itself. Points must therefore be taken before the action under test.
 */
#include <gtest/gtest.h>

#include <string>

#include "markdown/selection.h"
#include "markdown/view.h"

namespace {

using markdown_test::ReplyWindow;

TEST(MarkdownSelection, OneClickPlacesTheCaretAndADragSelects) {
    ReplyWindow w("alpha beta gamma");
    const ui::Point b = w.point_of("r.0", 6), g = w.point_of("r.0", 11);
    const ui::Point end = w.point_of("r.0", 16);
    w.click(b);
    EXPECT_EQ(w.selection().key, "r.0");
    // The selection carries the whole text of the element even for a bare caret; which part is
    // selected follows from anchor and head alone.
    EXPECT_EQ(w.selection().text, "alpha beta gamma");
    EXPECT_EQ(w.selection().anchor, 6u);
    EXPECT_EQ(w.selection().head, 6u);
    EXPECT_FALSE(w.selection().dragging);
    // Pressing at 11 and releasing at 6 leaves the head before the anchor. selected_text puts them
    // in order and returns bytes 6 to 11, "beta" with the space after it.
    w.cx.drag(*w.window, g, b);  // backwards
    EXPECT_EQ(markdown::selected_text(w.selection()), "beta ");
    EXPECT_FALSE(w.selection().dragging);
    // Moving without the button held changes nothing.
    w.cx.move_mouse(*w.window, end);
    EXPECT_EQ(markdown::selected_text(w.selection()), "beta ");
}

TEST(MarkdownSelection, TwoClicksTakeAWordOrTheSpaceBetweenAndThreeTheWhole) {
    ReplyWindow w("alpha beta gamma");
    struct Case {
        std::size_t at;
        int clicks;
        std::string selected;
    };
    const Case cases[] = {
        {7, 2, "beta"},
        {1, 2, "alpha"},
        {5, 2, " "},  // the space between two words
        {7, 3, "alpha beta gamma"},
    };
    for (const auto& c : cases) {
        const ui::Point at = w.point_of("r.0", c.at);
        // A little further in, so the point lies inside the byte's character.
        w.click({at.x + 1, at.y}, c.clicks);
        EXPECT_EQ(markdown::selected_text(w.selection()), c.selected) << c.at << " x" << c.clicks;
        EXPECT_FALSE(w.selection().dragging);
    }
}

TEST(MarkdownSelection, ADragStaysInsideItsElement) {
    ReplyWindow w("first paragraph\n\nsecond one");
    const ui::Point from = w.point_of("r.0", 6);
    const ui::Point into_second = w.point_of("r.1", 7);
    w.cx.drag(*w.window, from, into_second);
    // The release lies over r.1, yet the key is still r.0: the element under the press keeps the
    // drag.
    EXPECT_EQ(w.selection().key, "r.0");
    EXPECT_EQ(markdown::selected_text(w.selection()), std::nullopt);  // nothing moved in r.0
}

TEST(MarkdownSelection, OnlyWebLinksOpenOnAClick) {
    ReplyWindow w(
        "[web](https://a.example/x) [plain](http://b.example) [js](javascript:alert(1)) "
        "[file](file:///etc/passwd) [mail](mailto:me@c.example) [rel](docs/x.md)");
    // A reference and not a copy, so a size read later counts the links opened in between.
    const auto& opened = w.cx.test_services().opened_urls;
    struct Case {
        std::size_t at;  // a byte inside the link text
        const char* opens;
    };
    // Link texts: web 0-3, plain 4-9, js 10-12, file 13-17, mail 18-22, rel 23-26.
    const Case cases[] = {{1, "https://a.example/x"},
                          {5, "http://b.example"},
                          {11, nullptr},
                          {14, nullptr},
                          {19, nullptr},
                          {24, nullptr}};
    for (const auto& c : cases) {
        const ui::Point p = w.point_of("r.0", c.at);  // its probing clicks may open links
        // Counted only now, so that links opened while searching for the point do not enter the
        // comparison.
        const std::size_t before = opened.size();
        w.click({p.x + 1, p.y});
        if (c.opens) {
            ASSERT_EQ(opened.size(), before + 1) << c.at;
            EXPECT_EQ(opened.back(), c.opens);
        } else {
            EXPECT_EQ(opened.size(), before) << c.at;
        }
    }
}

TEST(MarkdownSelection, ADragThatStartsOnALinkOpensNothing) {
    ReplyWindow w("[web](https://a.example/x) and more");
    const auto& opened = w.cx.test_services().opened_urls;
    const ui::Point on_link = w.point_of("r.0", 1), after = w.point_of("r.0", 9);
    // Both searches above click on the text and may open the link, so the count has to come after
    // them.
    const std::size_t before = opened.size();
    w.cx.drag(*w.window, on_link, after);
    // The link text and the plain text form one run of bytes, "web and more"; 1 to 9 crosses from
    // the one into the other.
    EXPECT_EQ(markdown::selected_text(w.selection()), "eb and m");
    EXPECT_EQ(opened.size(), before);
}

TEST(MarkdownSelection, AStreamedReplyDropsASelectionThatNoLongerFits) {
    ReplyWindow w("a longer reply text");
    w.click(w.point_of("r.0", 2), 3);
    // Three clicks take the whole text, bytes 0 to 19.
    EXPECT_EQ(w.selection().head, 19u);
    w.change([](markdown_test::Reply& r) { r.text = "short"; });
    // Still selected in the global, but not drawn on the shorter text; the frame draws fine.
    EXPECT_TRUE(w.window->has_text("short"));
    // The range 0 to 19 outlives the text, which now has 5 bytes. Drawing code must therefore
    // compare a stored range with the current text before it cuts runs by it.
    EXPECT_EQ(w.selection().head, 19u);
}

}  // namespace
