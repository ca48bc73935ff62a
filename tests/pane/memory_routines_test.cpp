/*
 * Checks the memory and routines pages, from the plain functions that order and describe memory
 * blocks up to what a signed-in pane draws. The window tests start from the service's own data and
 * then overwrite the pane's lists to reach cases that data lacks. The last test follows a
 * routine's switch from the pane to the service and back, once accepted and once refused.
 */
#include "pages/memory.h"
#include "ui/frame.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

api::MemoryBlock block(std::string label, bool pinned, std::string value = "",
                       std::uint64_t limit = 0, bool read_only = false) {
    api::MemoryBlock b;
    b.label = std::move(label);
    b.pinned = pinned;
    b.value = std::move(value);
    b.limit = limit;
    b.read_only = read_only;
    return b;
}

TEST(MemoryPage, PinnedBlocksFirstInTheServicesOrder) {
    std::string order;
    for (const auto& b : pages::memory_order(
             {block("A", false), block("B", true), block("C", false), block("D", true)}))
        order += b.label;
    // The pinned B and D move to the front and both groups keep the order they came in, so A, B,
    // C, D becomes B, D, A, C.
    EXPECT_EQ(order, "BDAC");
    EXPECT_TRUE(pages::memory_order({}).empty());
}

TEST(MemoryPage, TheFactsLine) {
    struct Case {
        api::MemoryBlock block;
        const char* facts;
    };
    // A limit of 0 drops the second number, and Pinned stands before Read-only. In the fifth case
    // 1 + 2 + 4 = 7 bytes count as 3 characters; in the last, spaces and newlines count too, which
    // gives 4.
    const Case cases[] = {
        {block("a", false, std::string(1234, 'x'), 5000), "1,234 / 5,000"},
        {block("a", false, std::string(1234, 'x'), 0), "1,234"},
        {block("a", true, std::string(1234, 'x'), 0, true), "1,234 · Pinned · Read-only"},
        {block("a", false, "", 0, true), "0 · Read-only"},
        // Characters, not bytes: "é" and "🙂" count one each.
        {block("a", false, "h\xc3\xa9\xf0\x9f\x99\x82", 2000000), "3 / 2,000,000"},
        {block("a", false, " \n \n", 10), "4 / 10"},
    };
    for (const auto& c : cases) EXPECT_EQ(pages::memory_facts(c.block), c.facts) << c.facts;
}

class PagesTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
    }
    void show(View view) {
        change([&](Velmora& p, ui::Context<Velmora>& c) { p.show(view, c); });
    }
    // Wants the exact text and takes its first match in the last frame. A missing text fails the
    // test but still returns 0, so the comparison using it may report a second failure.
    float top(const std::string& text) {
        for (const auto& t : window().last_frame()->texts())
            if (t.text == text) return t.bounds.origin.y;
        ADD_FAILURE() << "no " << text;
        return 0;
    }
};

TEST_F(PagesTest, MemoryListsTheBlocks) {
    show(View::Memory);
    EXPECT_TRUE(window().has_text("Memory"));  // the header's title
    for (const char* text : {"persona", "human", "policies", "63 / 2,000 · Pinned",
                             "34 / 1,000 · Read-only", "How Atlas speaks and works"})
        EXPECT_TRUE(window().has_text(text)) << text;

    change([](Velmora& p, ui::Context<Velmora>&) {
        // The value of "blank" is two spaces, a newline and a space: 4 characters, yet drawn as
        // empty. Being pinned, it goes above "loose" although it is second in the list.
        p.memory = {block("loose", false, "kept as it is"), block("blank", true, "  \n ")};
    });
    EXPECT_TRUE(window().has_text("Empty."));
    EXPECT_TRUE(window().has_text("4 · Pinned"));  // the blanks still count
    EXPECT_LT(top("blank"), top("loose"));

    // emplace() leaves a list without entries, which counts as an answer. The reset() below leaves
    // no list at all, and that is shown as loading.
    change([](Velmora& p, ui::Context<Velmora>&) { p.memory.emplace(); });
    EXPECT_TRUE(window().has_text("No memory yet."));
    change([](Velmora& p, ui::Context<Velmora>&) { p.memory.reset(); });
    EXPECT_TRUE(shows("loading"));
    EXPECT_TRUE(window().has_text("Loading"));
}

TEST_F(PagesTest, RoutinesWithTheirLastRun) {
    show(View::Routines);
    EXPECT_TRUE(window().has_text("Morning digest"));
    EXPECT_TRUE(window().has_text("Every weekday at 9:00"));
    EXPECT_TRUE(window().has_text("Summarise new issues and pull requests"));
    EXPECT_TRUE(shows("last-3kzroutine01"));
    EXPECT_TRUE(shows("on-3kzroutine01"));

    change([](Velmora& p, ui::Context<Velmora>&) {
        api::Routine plain;
        plain.rkey = "r1";
        plain.when = "Hourly";
        // The goal is shown by its first line that isn't blank, with the spaces around it removed.
        plain.value.goal = "\n  \n  First real line  \nsecond";
        api::Routine waiting;
        waiting.rkey = "r2";
        waiting.value.name = "Waits";
        // "t2" is the thread that the click on the last run must open.
        waiting.last_run = api::LastRun{"t2", "not a time", state::Activity::Waiting};
        p.routines = {plain, waiting};
    });
    EXPECT_TRUE(window().has_text("Routine"));  // no name
    EXPECT_TRUE(window().has_text("First real line"));
    EXPECT_FALSE(shows("last-r1"));
    EXPECT_TRUE(window().has_text("Waiting for you"));
    EXPECT_TRUE(window().has_text("Last ran "));  // an unreadable time reads as nothing

    // The last run opens its thread.
    cx.click(window(), "last-r2");
    draw();
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_EQ(read().thread, "t2");

    show(View::Routines);
    change([](Velmora& p, ui::Context<Velmora>&) { p.routines.emplace(); });
    EXPECT_TRUE(
        window().has_text("No routines yet. Ask your agent to set one up, or add one on the web."));
}

TEST_F(PagesTest, TheSwitchShowsAtOnceAndComesBackWhenTheServiceRefuses) {
    show(View::Routines);
    // Looks the routine up afresh on each call, so it sees whatever list the pane holds at that
    // moment.
    auto enabled = [&](const char* rkey) {
        for (const auto& r : *read().routines)
            if (r.rkey == rkey) return r.value.enabled;
        ADD_FAILURE() << rkey;
        return false;
    };
    ASSERT_TRUE(enabled("3kzroutine01"));

    // At once, before the service answers.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) {
        // The value is read once before draw() and once after: first what the pane shows on its
        // own account, then what is left when the service has answered.
        p.set_routine_enabled("3kzroutine01", false, c);
    });
    EXPECT_FALSE(enabled("3kzroutine01"));
    draw();
    EXPECT_FALSE(enabled("3kzroutine01"));
    EXPECT_EQ(requests("routines.update"), 1u);
    show(View::Routines);  // the service kept it
    EXPECT_FALSE(enabled("3kzroutine01"));

    // Refused: the page shows the service's value again.
    faults({{"unavailable", 1}, {"only", "routines.update"}});
    cx.click(window(), "on-3kzroutine01");
    draw();
    // The count runs on from the first switch, so the refused request makes it 2.
    EXPECT_EQ(requests("routines.update"), 2u);
    ASSERT_TRUE(read().routines);
    EXPECT_FALSE(enabled("3kzroutine01"));
    // Either sign of the failure will do; which of the two the pane picks isn't tested here.
    EXPECT_TRUE(read().notice || read().offline);

    // And on again through the switch.
    cx.click(window(), "on-3kzroutine01");
    draw();
    EXPECT_TRUE(enabled("3kzroutine01"));
    show(View::Routines);
    EXPECT_TRUE(enabled("3kzroutine01"));
}

}  // namespace
}  // namespace pane_test
