#include <gtest/gtest.h>

#include <string>

#include "markdown/dump.h"
#include "markdown/model.h"

namespace {

using markdown_test::dump;

struct Case {
    std::string markdown;
    std::string blocks;  // as markdown_test::dump writes them
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(dump(markdown::parse(c.markdown)), c.blocks) << "for: " << c.markdown;
    }
}

TEST(MarkdownParse, Blocks) {
    expect_cases({
        {"", ""},
        {"  \n\t \n", ""},
        {"# One", "H1(One)"},
        {"## Two\n### Three", "H2(Two) H3(Three)"},
        {"#### Four\n\n###### Six", "H3(Four) H3(Six)"},
        {"Setext\n===", "H1(Setext)"},
        {"a\nb", "P(a b)"},
        {"a  \nb", "P(a\\nb)"},
        {"a\\\nb", "P(a\\nb)"},
        {"one\n\ntwo\n\nthree", "P(one) P(two) P(three)"},
        {"---", "Rule"},
        {"a\n\n***\n\nb", "P(a) Rule P(b)"},
        {"> q\n>\n> > deeper", "Quote{P(q) Quote{P(deeper)}}"},
        {">", "Quote{}"},
    });
}

TEST(MarkdownParse, Lists) {
    expect_cases({
        // A tight list carries no paragraph events: each item's text still becomes a paragraph.
        {"- a\n- b", "List{P(a) | P(b)}"},
        {"- a\n\n- b", "List{P(a) | P(b)}"},
        {"3. x\n4. y", "List3{P(x) | P(y)}"},
        {"0. zero", "List0{P(zero)}"},
        {"- a\n  - b\n- c", "List{P(a) List{P(b)} | P(c)}"},
        {"1) x\n\n   > q", "List1{P(x) Quote{P(q)}}"},
        {"- a\n\n  ```\n  c\n  ```", "List{P(a) Code[](c)}"},
        {"-", "List{}"},
        {"- \n- b", "List{ | P(b)}"},
        {"- [ ] task", "List{P([ ] task)}"},  // task lists stay off
    });
}

TEST(MarkdownParse, CodeBlocks) {
    expect_cases({
        {"```rust extra words\nfn main() {}\n```", "Code[rust](fn main() {})"},
        {"```c++\nx\n```", "Code[c++](x)"},
        {"```C#\nx\n```", "Code[C#](x)"},
        {"```objective-c.v2_x\nx\n```", "Code[objective-c.v2_x](x)"},
        {"```.hidden\nx\n```", "Code[](x)"},
        {"```_x\nx\n```", "Code[](x)"},
        {"```c/c\nx\n```", "Code[](x)"},
        {"```abcdefghijklmnopqrstuvwx\nx\n```", "Code[abcdefghijklmnopqrstuvwx](x)"},
        {"```abcdefghijklmnopqrstuvwxy\nx\n```", "Code[](x)"},
        {"~~~ Py\nx\n~~~", "Code[Py](x)"},
        {"```\nx\n\n```", "Code[](x\\n)"},  // one trailing line feed goes, the second stays
        {"```\n\n```", "Code[]()"},
        {"    indented\n    more\n", "Code[](indented\\nmore)"},
        {"```py\n", "Code[py]()"},  // never closed
        {"```\n<b>&amp;</b> **x**\n```", "Code[](<b>&amp;</b> **x**)"},
    });
}

TEST(MarkdownParse, Inlines) {
    expect_cases({
        {"**bold** `code` ~~gone~~ [link](https://x.y)",
         "P(<b:bold> <c:code> <s:gone> <l:link> @15-19=https://x.y)"},
        {"*it* _it_ ***both***", "P(<i:it> <i:it> <bi:both>)"},
        // Strikethrough as the parser reads it: one tilde or two.
        {"~one~ and ~~two~~", "P(<s:one> and <s:two>)"},
        {"**a `b` c**", "P(<b:a ><bc:b><b: c>)"},
        {"[**x** y](u)", "P(<bl:x><l: y> @0-3=u)"},
        {"a [b](u1) c [d](u2)", "P(a <l:b> c <l:d> @2-3=u1 @6-7=u2)"},
        // A link with empty text records no range, and its mark ends with it.
        {"[](https://x.y)b", "P(b)"},
        {"<https://a.b/c>", "P(<l:https://a.b/c> @0-13=https://a.b/c)"},
        // Images: the alt text is ordinary text; nothing is recorded of the image.
        {"see ![alt text](pic.png) here", "P(see alt text here)"},
        {"![](pic.png)", ""},
        {"[![logo](l.png)](https://x.y)", "P(<l:logo> @0-4=https://x.y)"},
        // HTML stays as literal text: inline, and a block until the next paragraph starts.
        {"a <b>tag</b> c", "P(a <b>tag</b> c)"},
        {"<div>\nblock\n</div>\n\npara", "P(<div>\\nblock\\n</div>\\n) P(para)"},
        {"## A [link](u) **here**", "H2(A <l:link> <b:here> @2-6=u)"},
        {"[x](u \"title\")", "P(<l:x> @0-1=u)"},
    });
}

TEST(MarkdownParse, EntitiesAndCharacters) {
    expect_cases({
        {"&amp; &lt;&gt; &copy; &nbsp;|", "P(& <> \xc2\xa9 \xc2\xa0|)"},
        // Two code points for one name; names the table lacks stay as written.
        {"&NotNestedGreaterGreater; &nosuch; &ampx;", "P(\xe2\xaa\xa2\xcc\xb8 &nosuch; &ampx;)"},
        {"&#35; &#x41; &#X1F600; &#0000065;", "P(# A \xf0\x9f\x98\x80 A)"},
        // Zero, a surrogate and past U+10FFFF are not characters.
        {"&#0; &#xD800; &#1114112; &#x110000;",
         "P(\xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd \xef\xbf\xbd)"},
        {"&#x26;amp;", "P(&amp;)"},  // decoded once, not twice
        {"`&amp;`", "P(<c:&amp;>)"},
        {"[x](https://e.com/?a=1&amp;b=2&#33;)", "P(<l:x> @0-1=https://e.com/?a=1&b=2!)"},
        {"[x](a&nosuch;b)", "P(<l:x> @0-1=a&nosuch;b)"},
        {std::string("a\0b", 3),
         "P(a\xef\xbf\xbd"
         "b)"},
        {std::string("```\nx\0y\n```", 11), "Code[](x\xef\xbf\xbdy)"},
        {std::string("```\nx\0\0\n```", 11), "Code[](x\xef\xbf\xbd\xef\xbf\xbd)"},
        {std::string("`a\0b`", 5),
         "P(<c:a\xef\xbf\xbd"
         "b>)"},
        {std::string("<div>\0</div>", 12), "P(<div>\xef\xbf\xbd</div>\\n)"},
    });
}

TEST(MarkdownParse, Tables) {
    expect_cases({
        // One header row (the parser's head is not a row of its own) and one alignment per
        // column, taken from the header's cells.
        {"| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |", "Table[LCR-]{a,b,c,d;1,2,3,4}"},
        {"| h |\n|---|", "Table[-]{h}"},
        // An empty cell keeps its place; a short row is filled out to the column count.
        {"| a | b | c |\n|---|---|---|\n| 1 | | 3 |\n| x |", "Table[---]{a,b,c;1,,3;x,,}"},
        {"| **A** `b` | [l](u) |\n|---|---|\n| ~~s~~ | &amp; |",
         "Table[--]{<b:A> <c:b>,<l:l> @0-1=u;<s:s>,&}"},
        {"text\n\n| a |\n|---|\n| 1 |\n\nafter", "P(text) Table[-]{a;1} P(after)"},
        {"> | a |\n> |---|\n> | 1 |", "Quote{Table[-]{a;1}}"},
    });
}

TEST(MarkdownParse, AStyledParagraphHasOneSpanPerPieceInOrder) {
    const auto blocks = markdown::parse("**bold** `code` ~~gone~~ [link](https://x.y)");
    ASSERT_EQ(blocks.size(), 1u);
    const auto& run = std::get<markdown::Paragraph>(blocks[0].kind).text;
    const markdown::Marks plain{}, bold{.bold = true}, code{.code = true}, strike{.strike = true},
        link{.link = true};
    const std::vector<markdown::Inline::Span> want = {
        {0, 4, bold},     {4, 5, plain},   {5, 9, code},   {9, 10, plain},
        {10, 14, strike}, {14, 15, plain}, {15, 19, link},
    };
    EXPECT_EQ(run.spans, want);
    EXPECT_EQ(run.links, (std::vector<markdown::Inline::Link>{{15, 19, "https://x.y"}}));
}

TEST(MarkdownParse, TheTextOfAParagraphIsNotTrimmed) {
    const auto blocks = markdown::parse("a  \n b");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(std::get<markdown::Paragraph>(blocks[0].kind).text.text, "a\nb");
    // Only a run that trims to nothing goes.
    EXPECT_TRUE(markdown::parse("&nbsp;").empty());
}

TEST(MarkdownParse, AViewIntoALongerTextIsReadOnlyToItsEnd) {
    // A streamed reply cut inside a link: what follows in memory must not close the link.
    const std::string whole = "[x](https://e.com/a) tail";
    const std::string_view cut = std::string_view(whole).substr(0, 19);
    EXPECT_EQ(dump(markdown::parse(cut)), "P([x](https://e.com/a)");
}

}  // namespace
