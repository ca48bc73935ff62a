/*
 * Checks the small text rules of the Bluesky views through tables of input and expected result:
 * short counts, avatar initials, the characters left in a post, icons for notices, and which links
 * and paths are accepted. The functions keep no state between calls, so each row stands alone.
 */
#include <gtest/gtest.h>

#include "bluesky/bluesky.h"

namespace {

TEST(BlueskyCount, ShortensLikeTheActionBar) {
    struct Case {
        std::uint64_t n;
        const char* text;
    };
    // Below 10000 one decimal is kept, and the results follow the double nearest to n / 1000. 1.25
    // is an exact tie and goes to the even 1.2k, while 1.15 is stored slightly too low and gives
    // 1.1k, and 1.35 slightly too high and gives 1.4k. A decimal of zero is dropped. From 10000 on
    // there are whole thousands with halves rounded up, so 10500 gives 11k.
    const Case cases[] = {
        {0, ""},        {1, "1"},           {999, "999"},
        {1000, "1k"},   {1049, "1k"},       {1050, "1.1k"},
        {1150, "1.1k"}, {1350, "1.4k"},     {1250, "1.2k"},
        {1750, "1.8k"}, {9950, "9.9k"},     {9951, "10k"},
        {9999, "10k"},  {10000, "10k"},     {10499, "10k"},
        {10500, "11k"}, {1000000, "1000k"}, {UINT64_MAX, "18446744073709552k"},
    };
    for (const auto& c : cases) EXPECT_EQ(bluesky::count(c.n), c.text) << c.n;
}

TEST(BlueskyInitial, FirstCharacterOfTheNameElseTheHandle) {
    struct Case {
        const char* name;
        const char* handle;
        const char* initial;
    };
    // A name of nothing but white space, the wide U+3000 included, counts as missing, and a
    // question mark stands in when the handle is blank too. The first character may be several
    // code points, as in a flag, a joined family or a letter with its accent. Upper case can make
    // it longer: ß becomes SS.
    const Case cases[] = {
        {"  alice ", "a.example", "A"},
        {"", "bob.example", "B"},
        {" \u3000\n", "  carol.example", "C"},
        {"", " ", "?"},
        {"\u00DFigrid", "s.example", "SS"},
        {"\U0001F1EB\U0001F1F7 Fran", "f.example", "\U0001F1EB\U0001F1F7"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "fam.example",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"e\u0301mile", "e.example", "E\u0301"},
        {"\u00E9lodie", "e.example", "\u00C9"},
    };
    for (const auto& c : cases) {
        bluesky::Author author{.handle = c.handle, .name = c.name};
        EXPECT_EQ(bluesky::initial(author), c.initial) << c.name << " / " << c.handle;
    }
}

TEST(BlueskyRemaining, CountsUserPerceivedCharactersOfTheTrimmedText) {
    auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    struct Case {
        std::string text;
        std::int64_t left;
    };
    // The limit is 300 and the result may go below zero. An e with a combining accent counts once,
    // and so does a joined family: 299 families and one flag leave 0, and 304 flags leave -4.
    const Case cases[] = {
        {"", 300},
        {" \n\t ", 300},
        {"  hi  ", 298},
        {times("a", 300), 0},
        {times("a", 301), -1},
        {"\n" + times("e\u0301", 300) + " ", 0},
        {times("\U0001F468\u200D\U0001F469\u200D\U0001F467", 299) + "\U0001F1EB\U0001F1F7", 0},
        {times("\U0001F1EB\U0001F1F7", 304), -4},
    };
    for (const auto& c : cases) EXPECT_EQ(bluesky::remaining(c.text), c.left) << c.text.size();
}

TEST(BlueskyReasons, KnownReasonsHaveTheirIcons) {
    // The match is exact, so a capital letter or a trailing space already leads to the general
    // icon.
    const std::pair<const char*, const char*> cases[] = {
        {"repost", "repost.svg"}, {"follow", "follow.svg"}, {"mention", "mention.svg"},
        {"like", "liked.svg"},    {"reply", "reply.svg"},   {"quote", "quote.svg"},
        {"Like", "bluesky.svg"},  {"", "bluesky.svg"},      {"starterpack-joined", "bluesky.svg"},
        {"like ", "bluesky.svg"},
    };
    for (const auto& [reason, icon] : cases)
        EXPECT_STREQ(bluesky::reason_icon(reason), icon) << reason;
}

TEST(BlueskyLinks, OnlyWebAddressesOpenAndOnlyRootedPathsReconnect) {
    for (const char* url : {"https://example.social/p/1", "http://example.social/"})
        EXPECT_TRUE(bluesky::is_web_link(url)) << url;
    // A bare scheme is not enough, and a leading space is not trimmed away.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "velmora-x://open", "",
                            "https:", " https://example.social", "mailto:a@b.example"})
        EXPECT_FALSE(bluesky::is_web_link(url)) << url;
    EXPECT_TRUE(bluesky::is_service_path("/settings/bluesky"));
    // A path must start with a slash. Put straight behind a service address, text that starts with
    // @, a dot or a colon would change the host or the port.
    for (const char* path : {"", "settings/bluesky", "@evil.example/x", ".evil.example", ":81/x"})
        EXPECT_FALSE(bluesky::is_service_path(path)) << path;
}

}  // namespace
