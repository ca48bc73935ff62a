#include <gtest/gtest.h>

#include <string>

#include "markdown/dump.h"
#include "markdown/parsed.h"

namespace {

using markdown_test::dump;

TEST(MarkdownCache, TheKeyHashIsSipHashOfTheBytesAndOneMore) {
    // SipHash-1-3, both keys zero, over the text followed by 0xFF.
    EXPECT_EQ(markdown::text_hash(""), 0x30406ea523c53defULL);
    EXPECT_EQ(markdown::text_hash("a"), 0x719b50b9a4f0e9f3ULL);
    EXPECT_EQ(markdown::text_hash("hello"), 0xe037876b880b8ed9ULL);
    EXPECT_EQ(markdown::text_hash("01234567"), 0x5afa6202e1213f4dULL);
}

TEST(MarkdownCache, AHitSharesTheBlocksParsedFirst) {
    markdown::Parsed parsed;
    const auto first = parsed.get("# Title\n\ntext");
    const auto again = parsed.get(std::string("# Title\n\ntext"));
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(dump(*first), "H1(Title) P(text)");
    EXPECT_EQ(parsed.size(), 1u);
    EXPECT_TRUE(parsed.get("")->empty());
}

TEST(MarkdownCache, PastOneThousandAndTwentyFourTextsItStartsAfresh) {
    markdown::Parsed parsed;
    const auto first = parsed.get("text 0");
    for (int i = 1; i < 1024; ++i) parsed.get("text " + std::to_string(i));
    EXPECT_EQ(parsed.get("text 0").get(), first.get());  // 1024 kept: still a hit
    parsed.get("text 1024");
    EXPECT_EQ(parsed.size(), 1025u);
    const auto fresh = parsed.get("text 0");  // more than 1024: emptied first, then parsed
    EXPECT_EQ(parsed.size(), 1u);
    EXPECT_NE(fresh.get(), first.get());
    EXPECT_EQ(dump(*fresh), "P(text 0)");
    EXPECT_EQ(dump(*first), "P(text 0)");  // what a caller holds stays as it was
}

TEST(MarkdownCache, TextsOfOneKeyDoNotShowEachOthersBlocks) {
    // Two texts of the same length whose hashes meet: equal keys are not proof of equal text.
    markdown::Parsed parsed([](std::string_view) -> std::uint64_t { return 42; });
    EXPECT_EQ(dump(*parsed.get("mine")), "P(mine)");
    EXPECT_EQ(dump(*parsed.get("evil")), "P(evil)");
    EXPECT_EQ(dump(*parsed.get("mine")), "P(mine)");
    EXPECT_EQ(parsed.size(), 1u);
    // A different length is a different key.
    EXPECT_EQ(dump(*parsed.get("longer")), "P(longer)");
    EXPECT_EQ(parsed.size(), 2u);
}

}  // namespace
