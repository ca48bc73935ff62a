/*
 * Checks the texts shown for steps and the bookkeeping of the chat log. The first half covers
 * cutting text, the fold header, the meta line and the choice of showing detail. The second half
 * covers the range of turns marked as changed, and the rows, which are a list before the turns, a
 * bare count of turns and a list after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/log.h"
#include "work/steps.h"

namespace {

TEST(StepTexts, SingleLineJoinsWhiteSpaceAndCuts) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string line;
    };
    // Here the ellipsis counts towards the limit: 120 characters fit whole, 121 become 119 and an
    // ellipsis, and a limit of 1 leaves the ellipsis alone. Runs of white space become one space
    // and those at the ends go, including the no-break, em and ideographic spaces.
    const Case cases[] = {
        {"  two \n\twords  ", 160, "two words"},
        {"a\u00a0b\u2003c\u3000", 160, "a b c"},
        {"", 160, ""},
        {" \n ", 160, ""},
        {std::string(200, 'w'), 120, std::string(119, 'w') + "\u2026"},
        {std::string(120, 'w'), 120, std::string(120, 'w')},
        {std::string(121, 'w'), 120, std::string(119, 'w') + "\u2026"},
        {"\u00e9\u00e9\u00e9", 2, "\u00e9\u2026"},
        {"abc", 1, "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(work::single_line(c.text, c.limit), c.line) << c.text;
}

TEST(StepTexts, ClippedCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string kept;
    };
    // Unlike in the single line, the ellipsis comes on top of the limit, so a limit of 3 can give
    // four characters. With a limit of 0 an empty text stays empty, because nothing was cut. An é
    // takes two bytes and the emoji four, yet each counts once.
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc\u2026"},
        {"\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9"},
        {"\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u00e9\u2026"},
        {"\U0001f600\U0001f600", 1, "\U0001f600\u2026"},
        {"", 0, ""},
        {"a", 0, "\u2026"},
    };
    for (const Case& c : cases) EXPECT_EQ(work::clipped(c.text, c.limit), c.kept) << c.text;
}

api::Step step(std::string what, std::string call, state::StepState status) {
    api::Step s;
    s.what = std::move(what);
    s.call = std::move(call);
    s.status = status;
    return s;
}

TEST(StepTexts, TheFoldHeaderNamesWhatIsGoingOnOrWhatWasDoneLast) {
    using S = state::StepState;
    using H = work::Header;
    // Two of these have no title, so the header must fall back to their call, as in "ls" and
    // "pwd".
    const api::Step read = step("Read", "cat a", S::Done), ran = step("", "ls", S::Running),
                    asks = step("Delete", "rm b", S::Awaiting), last = step("", "pwd", S::Done);
    struct Case {
        const char* name;
        std::vector<api::Step> steps;
        bool live;
        H header;
    };
    // While live, a running step comes first, even with an approval waiting after it. Next comes a
    // waiting step, even if a later one is done, and then the last step done. Once finished, there
    // is no icon, and running or waiting steps are passed over in favour of a done one.
    const Case cases[] = {
        {"live, the last running step by its call",
         {ran, read, ran, asks},
         true,
         {"ls", H::Spinner}},
        {"live, waiting for approval", {read, asks, last}, true, {"Waiting for you", H::Inbox}},
        {"live, all done", {read, last}, true, {"pwd", H::Spinner}},
        {"live, no steps", {}, true, {"", H::Spinner}},
        {"finished, running steps do not count", {ran, asks, read}, false, {"Read", H::None}},
        {"finished, no steps", {}, false, {"", H::None}},
    };
    for (const Case& c : cases) EXPECT_EQ(work::header(c.steps, c.live), c.header) << c.name;

    EXPECT_EQ(work::step_count(0), "0 steps");
    EXPECT_EQ(work::step_count(1), "1 step");
    EXPECT_EQ(work::step_count(2), "2 steps");
}

TEST(StepTexts, AStepsMetaLineAndWhetherItHasDetail) {
    using S = state::StepState;
    api::Step failed = step("Fetch", "curl", S::Failed);
    // Without a place the state stands alone and no separator is written. A done step adds no
    // state, so its line can be empty.
    EXPECT_EQ(work::meta(failed), "Failed");
    failed.where = "devbox";
    EXPECT_EQ(work::meta(failed), "devbox · Failed");
    EXPECT_EQ(work::meta(step("a", "b", S::Done)), "");
    EXPECT_EQ(work::meta(step("a", "b", S::Awaiting)), "Waiting for you");
    EXPECT_EQ(work::meta(step("a", "b", S::Running)), "Running");

    // Detail needs a call that is not empty and differs from the title, or else an output.
    EXPECT_TRUE(work::has_detail(step("List", "ls", S::Done)));
    EXPECT_FALSE(work::has_detail(step("ls", "ls", S::Done)));
    EXPECT_FALSE(work::has_detail(step("List", "", S::Done)));
    api::Step with_output = step("ls", "ls", S::Done);
    // Sets the optional to an empty string, which is a value; having one is what counts, not its
    // length.
    with_output.output = "";
    EXPECT_TRUE(work::has_detail(with_output)) << "an output, even an empty one";
}

api::Turn you(const std::string& text) { return api::Turn{api::Turn::You{text, {}, {}, 0}}; }

TEST(LogReplaced, MarksTheTurnsThatChangedInPlace) {
    const std::vector<api::Turn> four{you("a"), you("b"), you("c"), you("d")};
    struct Case {
        const char* name;
        std::vector<api::Turn> after;
        std::pair<std::uint64_t, std::uint64_t> dirty_before, dirty_after;
    };
    // The mark is a half-open range of turn indices, so {1, 2} means turn 1 alone. Turns added or
    // removed at the end are not marked. Changes in turns 0 and 2 give {0, 3}, with the unchanged
    // turn between them included. Turn 1 joined to an earlier {3, 4} gives {1, 4}. A range whose
    // start is not below its end is empty and is replaced: joining {0, 0} would have given {0, 2}.
    const Case cases[] = {
        {"nothing differs", four, {0, 0}, {0, 0}},
        {"appended at the end", {you("a"), you("b"), you("c"), you("d"), you("e")}, {0, 0}, {0, 0}},
        {"removed at the end", {you("a"), you("b")}, {0, 0}, {0, 0}},
        {"one changed", {you("a"), you("B"), you("c"), you("d")}, {0, 0}, {1, 2}},
        {"two apart", {you("A"), you("b"), you("C"), you("d")}, {0, 0}, {0, 3}},
        {"changed and appended",
         {you("a"), you("b"), you("c"), you("D"), you("e")},
         {0, 0},
         {3, 4}},
        {"widens what was marked", {you("a"), you("B"), you("c"), you("d")}, {3, 4}, {1, 4}},
        {"an empty mark is replaced", {you("a"), you("b"), you("C"), you("d")}, {3, 1}, {2, 3}},
        {"none changed keeps the mark", four, {3, 4}, {3, 4}},
        {"against nothing", {}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        chat::Log log;
        log.dirty = c.dirty_before;
        // The turns before the change are passed in, so the log needs no turns of its own for this
        // comparison.
        log.replaced(four, c.after);
        EXPECT_EQ(log.dirty, c.dirty_after) << c.name;
    }
}

TEST(LogReplaced, AStepOfAReplyIsAChange) {
    api::Turn::Reply reply{"text", {}, 0, {}, {}};
    const std::vector<api::Turn> before{api::Turn{reply}};
    // The list above already holds its own copy of the reply, so this changes the later turn
    // alone. The text stays equal and the added step has to be noticed.
    reply.steps.push_back(api::Step{});
    chat::Log log;
    log.replaced(before, {api::Turn{reply}});
    EXPECT_EQ(log.dirty, (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

// The turns are passed as a count because their rows follow from the index; only the rows around
// them are stored.
chat::Rows rows_of(std::vector<chat::Row> head, std::uint64_t turns, std::vector<chat::Row> tail) {
    chat::Rows rows;
    rows.head = std::move(head);
    rows.turns = turns;
    rows.tail = std::move(tail);
    return rows;
}

TEST(LogRows, PrefixAndSuffixAgreeWithComparingRowByRow) {
    const chat::Row loading{chat::Loading{}}, start{chat::Start{}}, live{chat::Live{}};
    const chat::Row notice{chat::Notice{}}, p1{chat::Pending{"m1"}}, p2{chat::Pending{"m2"}};
    // The lists differ in each part, the row count included. For 3 and 4 turns that both end in a
    // live row, three rows agree at the front. At the end the live row agrees, although it stands
    // at another index in each list.
    const chat::Rows cases[] = {
        rows_of({}, 0, {}),
        rows_of({loading}, 0, {}),
        rows_of({start}, 0, {p1}),
        rows_of({}, 3, {}),
        rows_of({}, 4, {}),
        rows_of({}, 1000, {}),
        rows_of({}, 3, {live}),
        rows_of({}, 4, {live}),
        rows_of({}, 4, {live, notice}),
        rows_of({}, 4, {p1, p2}),
        rows_of({}, 4, {p2}),
        rows_of({start}, 3, {live}),
        rows_of({start}, 4, {live}),
        rows_of({start, loading}, 2, {}),
        rows_of({}, 2, {notice, p1}),
    };
    // Pairs every list with every list, itself included, so both argument orders are tested. The
    // plain loops below give the expected numbers.
    for (const chat::Rows& a : cases) {
        for (const chat::Rows& b : cases) {
            const std::size_t n = std::min(a.size(), b.size());
            std::size_t p = 0;
            while (p < n && a[p] == b[p]) ++p;
            // Rows already in the prefix are not available to the suffix, so no row counts twice.
            // For two equal lists the room is 0 and so is the suffix.
            const std::size_t room = std::min(a.size() - p, b.size() - p);
            std::size_t s = 0;
            while (s < room && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
            const std::string pair = std::to_string(a.head.size()) + "/" + std::to_string(a.turns) +
                                     "/" + std::to_string(a.tail.size()) + " against " +
                                     std::to_string(b.head.size()) + "/" + std::to_string(b.turns) +
                                     "/" + std::to_string(b.tail.size());
            EXPECT_EQ(chat::Rows::common_prefix(a, b), p) << pair;
            EXPECT_EQ(chat::Rows::common_suffix(a, b, room), s) << pair;
        }
    }
}

TEST(LogRows, TurnRowsStandBetweenTheRowsBeforeAndAfterThem) {
    // With one row in front, turn i stands at row 1 + i, and the live row comes after both turns
    // at row 3.
    const chat::Rows rows = rows_of({chat::Row{chat::Start{}}}, 2, {chat::Row{chat::Live{}}});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], chat::Row{chat::Start{}});
    EXPECT_EQ(rows[1], chat::Row{chat::Turn{0}});
    EXPECT_EQ(rows[2], chat::Row{chat::Turn{1}});
    EXPECT_EQ(rows[3], chat::Row{chat::Live{}});
    // Row 2 less the one row in front is turn 1. Row 3 lies past the two turns and gives no value.
    EXPECT_EQ(rows.turn_at(2), 1u);
    EXPECT_FALSE(rows.turn_at(3));
    // The way back: turn 1 is at row 1 + 1 = 2. There is no turn 2, so asking for it gives no
    // value and not the row of the live part.
    EXPECT_EQ(rows.row_of_turn(1), 2u);
    EXPECT_FALSE(rows.row_of_turn(2));
}

}  // namespace
