/*
 * Drives the pane's window on its Threads page and checks the list of threads in it: how many rows
 * are drawn, the headers over runs of threads, the note a row can carry, and when the list is
 * drawn at all. The tests write the pane's state through change, or click, and then read the
 * result back from the drawn window by element id, text or bounds. Rows are found by the id "th-"
 * followed by the thread's rkey, so the tests depend on that naming.
 */
#include <algorithm>
#include "ui/frame.h"
#include "ui/scene.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

// The header text a row falls under is passed as when; nullopt leaves the thread without a header,
// and an omitted activity leaves its row without an icon.
api::ThreadInfo listed(std::string rkey, std::string name, std::optional<std::string> when,
                       std::optional<state::Activity> activity = std::nullopt) {
    api::ThreadInfo info;
    info.rkey = std::move(rkey);
    info.name = std::move(name);
    info.when = std::move(when);
    info.state = activity;
    return info;
}

class SidebarTest : public PaneWindowTest {
protected:
    // The last test finds the list needs a width of 760, or 876 with rail labels, so 1400 keeps
    // width from deciding the other tests.
    void SetUp() override {
        start_service();
        signed_in_pane();
        open({1400, 900});
        change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Threads; });
    }
    // Counts whole texts equal to the argument, so a header drawn twice gives 2 and a longer text
    // that contains it adds nothing.
    std::size_t count(const std::string& text) {
        const auto texts = window().texts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
    // Goes through the threads the pane holds and adds 1 for each whose row is drawn, so folded
    // threads make this smaller than threads.size().
    std::size_t rows() {
        std::size_t n = 0;
        for (const auto& info : read().threads) n += shows(ui::ElementId("th-" + info.rkey));
        return n;
    }
};

TEST_F(SidebarTest, NineThreadsFoldedAndAllOnRequest) {
    // The service lists ten threads for the first agent.
    ASSERT_EQ(read().threads.size(), 10u);
    ASSERT_TRUE(shows("sidebar"));
    EXPECT_EQ(window().bounds_of("sidebar")->size.width, 256);
    EXPECT_EQ(rows(), 9u);
    EXPECT_EQ(count("Last week"), 1u);  // one header for the run of one label
    EXPECT_TRUE(window().has_text("Show all"));
    cx.click(window(), "threads-all");
    draw();
    EXPECT_EQ(rows(), 10u);
    EXPECT_TRUE(window().has_text("Show fewer"));
    cx.click(window(), "threads-all");
    draw();
    EXPECT_EQ(rows(), 9u);

    // Nine threads are all shown, with nothing to unfold.
    change([](Velmora& p, ui::Context<Velmora>&) { p.threads.resize(9); });
    EXPECT_EQ(rows(), 9u);
    EXPECT_FALSE(shows("threads-all"));
}

TEST_F(SidebarTest, HeadersNamesAndActivity) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.thread = "a";
        p.threads = {listed("a", "First", "Today", state::Activity::Running),
                     listed("b", "", "Today"), listed("c", "Loose", std::nullopt),
                     listed("d", "After the gap", "Today", state::Activity::Quiet)};
    });
    // "Today" heads the first run and again after the thread without a group.
    EXPECT_EQ(count("Today"), 2u);
    EXPECT_TRUE(window().has_text("Untitled"));
    // A row is 28 high, so th-c ends at its top plus 28. If it starts at 100, th-d must start
    // beyond 130, which leaves a gap for the second header.
    EXPECT_LT(window().bounds_of("th-c")->origin.y + 28, window().bounds_of("th-d")->origin.y - 2);
    for (const char* id : {"th-a", "th-b", "th-c", "th-d"})
        EXPECT_EQ(window().bounds_of(id)->size.height, 28) << id;

    // Only the running thread draws an activity icon.
    auto icons_in = [&](const char* id) {
        const ui::Bounds row = *window().bounds_of(id);
        std::size_t n = 0;
        // The scene holds the primitives of the whole window, so an icon is counted for a row only
        // if its origin lies within that row's bounds.
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape);
            if (svg && row.contains(svg->bounds.origin)) ++n;
        }
        return n;
    };
    EXPECT_EQ(icons_in("th-a"), 1u);
    EXPECT_EQ(icons_in("th-b"), 0u);
    EXPECT_EQ(icons_in("th-d"), 0u);
}

TEST_F(SidebarTest, NotesForQueuesAndDrafts) {
    // Queues and drafts are keyed by agent and thread together, so the address has to carry the
    // pane's current agent.
    const std::string agent = *read().agent;
    auto at = [&](const char* rkey) { return workspace::Address{agent, workspace::Thread{rkey}}; };
    // The head is the message on its way and is not part of the waiting count: queue(2, false)
    // holds three messages and is noted as "2 queued".
    auto queue = [](std::size_t waiting, bool failed) {
        workspace::Queue q;
        q.head = workspace::Delivery{"m0", "hello", {}};
        for (std::size_t i = 0; i < waiting; ++i)
            q.waiting.push_back(workspace::Delivery{"m" + std::to_string(i + 1), "more", {}});
        if (failed) q.failure = "Couldn't reach Velmora.";
        return q;
    };
    struct Case {
        const char* name;
        bool open;
        std::optional<workspace::Queue> queue;
        std::optional<std::string> draft;
        std::optional<std::string> note;
    };
    const Case cases[] = {
        {"sending", false, queue(0, false), std::nullopt, "Sending…"},
        {"two waiting", false, queue(2, false), std::nullopt, "2 queued"},
        {"failed", false, queue(1, true), std::nullopt, "Retry"},
        {"a draft", false, std::nullopt, "half a thought", "Draft"},
        {"the queue before the draft", false, queue(0, false), "draft", "Sending…"},
        {"nothing", false, std::nullopt, std::nullopt, std::nullopt},
        // The open thread shows its queue in the transcript; only a failure is noted here.
        {"open and sending", true, queue(0, false), std::nullopt, std::nullopt},
        {"open with two waiting", true, queue(2, false), std::nullopt, std::nullopt},
        {"open and failed", true, queue(0, true), std::nullopt, "Retry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one pane, so queues and drafts are cleared each time. Thread x is the
        // one under test, and y is open whenever x is not.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.threads = {listed("x", "Noted", "Today"), listed("y", "Other", "Today")};
            p.thread = c.open ? "x" : "y";
            p.workspace.queues.clear();
            p.workspace.drafts.clear();
            if (c.queue) p.workspace.queues.emplace(at("x"), *c.queue);
            if (c.draft) p.workspace.drafts.emplace(at("x"), workspace::Draft{*c.draft, {}});
        });
        // The open thread's transcript shows its head message as sending or to retry.
        const std::vector<std::string> texts = window().texts();
        // A std::string here makes the comparison with the chosen literal below compare characters
        // instead of pointers.
        for (const std::string text : {"Sending…", "2 queued", "Retry", "Draft"}) {
            const bool in_log =
                c.open && c.queue && text == (c.queue->failure ? "Retry" : "Sending…");
            // Adds the row's note and the transcript's text. "Retry" is expected twice for "open
            // and failed", while "open and sending" expects "Sending…" once, from the transcript
            // alone.
            EXPECT_EQ(std::count(texts.begin(), texts.end(), text), (c.note == text) + in_log)
                << text;
        }
    }
}

TEST_F(SidebarTest, ARowOpensItsThreadOnTheThreadsPage) {
    const std::string second = read().threads[1].rkey;
    // If the second thread were already open, the click would prove nothing.
    ASSERT_NE(read().thread, second);
    cx.click(window(), ui::ElementId("th-" + second));
    draw();
    EXPECT_EQ(read().thread, second);
    EXPECT_EQ(read().page, View::Threads);
}

TEST_F(SidebarTest, ShownOnlyOnTheThreadsPageWithRoomAndAnAgent) {
    struct Case {
        const char* name;
        float width;
        std::function<void(Velmora&)> set;
        bool shown;
    };
    // Each limit is tried at the exact width and one below it. Labels take 116 of the width: 760 +
    // 116 = 876.
    const Case cases[] = {
        {"room", 760, [](Velmora&) {}, true},
        {"too narrow", 759, [](Velmora&) {}, false},
        {"labels take room", 875, [](Velmora& p) { p.rail_labels = true; }, false},
        {"with labels", 876, [](Velmora& p) { p.rail_labels = true; }, true},
        {"hidden", 1400, [](Velmora& p) { p.sidebar_shown = false; }, false},
        {"another page", 1400, [](Velmora& p) { p.page = View::Memory; }, false},
        {"no agent", 1400, [](Velmora& p) { p.agent.reset(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window().resized({c.width, 900});
        // Restores the defaults first and applies the case last, so that a case's own change wins
        // and nothing carries over from the case before, such as a removed agent.
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.page = View::Threads;
            p.sidebar_shown = true;
            p.rail_labels = false;
            if (!p.agent) p.agent = p.agents.front();
            c.set(p);
        });
        EXPECT_EQ(shows("sidebar"), c.shown);
    }
}

}  // namespace
}  // namespace pane_test
