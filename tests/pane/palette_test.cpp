// The command palette: its entries, moving through them, running one, and the message search.
#include <mutex>

#include "input/actions.h"
#include "main/actions.h"
#include "support/loopback_server.h"
#include "window_fixture.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

// Only these three fields are set and the rest keep their defaults. Without an excerpt the thread
// stands for one of the pane's own rather than a search hit.
api::ThreadInfo info(std::string rkey, std::string name, std::optional<std::string> excerpt = {}) {
    api::ThreadInfo t;
    t.rkey = std::move(rkey);
    t.name = std::move(name);
    t.excerpt = std::move(excerpt);
    return t;
}

// What an entry shows, in a form that reads well in a failed expectation.
std::string shown(const palette::PaletteItem& item) {
    // The last branch takes whatever alternative is left and reads its rkey, so a new kind of
    // entry without that field stops the build here. Pages print the number of their View value,
    // so reordering that enum changes the expected strings below.
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, palette::PageItem>)
                return "page " + std::to_string(static_cast<int>(e.view));
            else if constexpr (std::is_same_v<E, palette::NewThreadItem>)
                return "new";
            else if constexpr (std::is_same_v<E, palette::AgentItem>)
                return "agent " + e.id;
            else
                return "thread " + e.rkey;
        },
        item);
}

// Drives the palette through a real window and a loopback service. Keys and text go in as
// simulated input, the typing pause passes only when a test advances the clock, and results are
// read back from the pane's state or from the drawn text.
class PaletteTest : public PaneWindowTest {
protected:
    // The routes are registered before the client is given and the window opens, so the pane's
    // first requests already find an answer. The pane's state is written last, straight into its
    // fields, without a real sign-in.
    void SetUp() override {
        input::bind_keys(cx);  // Enter, Up and Down in the search field
        // The message search answers what the test set for the query it is sent.
        service.on("GET", "/xrpc/ai.velmora.thread.list",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       // The server runs handlers on its own threads, while the test thread
                       // changes the answer and reads the recorded queries, so all three are
                       // touched only under the lock.
                       std::lock_guard guard(lock);
                       // A request without "q" is a plain thread listing. It gets an empty list
                       // and is not recorded, which keeps sent() to searches alone.
                       if (!request.has_param("q")) {
                           response.set_content(R"({"threads":[]})", "application/json");
                           return;
                       }
                       queries.push_back(request.get_param_value("q"));
                       response.status = search_status;
                       response.set_content(search_body, "application/json");
                   });
        service.answer("GET", "/xrpc/ai.velmora.thread.getItems", 200, R"({"items":[]})");
        give_client(api::Login{service.url(), kDid, "t", "dev.velmora.test", ""});
        open();
        change([&](Velmora& p, ui::Context<Velmora>&) {
            p.signed_in = true;
            p.agents = {"atlas", "juniper", "kestrel"};
            p.labels = {{"atlas", "Atlas"}, {"juniper", "Juniper"}, {"kestrel", "Kestrel"}};
            p.agent = "atlas";
            // Eight threads are two more than an empty query lists, and only "Morning digest" and
            // "Inbox zero" contain "in". Changing a name or the order changes what several tests
            // expect.
            p.threads = {info("t1", "Release notes"),  info("t2", "Build failure"),
                         info("t3", "Morning digest"), info("t4", "Icon audit"),
                         info("t5", "Font licences"),  info("t6", "Crash on wake"),
                         info("t7", "Inbox zero"),     info("t8", "")};
            p.focus.focus(window());
        });
    }
    // This cannot be left to the base destructor: the members of this class, the loopback service
    // among them, are destroyed before that destructor's body runs, and by then the client must
    // have let go of its connections.
    void TearDown() override { drop_client(); }

    // Focus goes to the pane first so that the key reaches it. The key is a toggle, so call this
    // only while the palette is closed. A failed ASSERT leaves just this helper, and the test
    // itself goes on.
    void open_palette() {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        cx.simulate_keystrokes(window(), "cmd-k");
        draw();
        ASSERT_TRUE(read().palette);
    }
    // Replaces the whole query, as a paste over a selection would.
    void set_query(const std::string& text) {
        read().palette->input->update(cx,
                                      [&](input::TextInput& t, ui::Context<input::TextInput>& c) {
                                          t.set_text(text, window(), c);
                                      });
        draw();
    }
    // Adds to what the field already holds, unlike set_query: "IN" followed by " " leaves "IN ".
    void type(const std::string& text) {
        cx.simulate_input(window(), text);
        draw();
    }
    // Asks the pane for the list as it stands now, not for what was last drawn, so a change of
    // state shows here without another draw().
    std::vector<std::string> entries() {
        std::vector<std::string> out;
        for (const auto& item : read().palette_items(cx)) out.push_back(shown(item));
        return out;
    }
    std::vector<std::string> sent() {
        std::lock_guard guard(lock);
        return queries;
    }
    // Status and body change under one lock, so no request can get the new status with the old
    // body. The answer is read when a request arrives, so set it before advancing the clock past
    // the pause.
    void answer_search(int status, std::string body) {
        std::lock_guard guard(lock);
        search_status = status;
        search_body = std::move(body);
    }

    testing_support::LoopbackServer service;
    std::mutex lock;
    std::vector<std::string> queries;
    int search_status = 200;
    std::string search_body = R"({"threads":[]})";
};

TEST_F(PaletteTest, AnEmptyQueryListsSixThreadsThenCommandsPagesAndTheOtherAgents) {
    open_palette();
    // Of the eight threads t7 and t8 fall to the cap of six, and "atlas" is missing because it is
    // the current agent. That leaves 6 threads, 1 command, 5 pages and 2 agents.
    const std::vector<std::string> expected = {
        "thread t1", "thread t2", "thread t3",     "thread t4",    "thread t5",
        "thread t6", "new",       "page 0",        "page 2",       "page 3",
        "page 4",    "page 5",    "agent juniper", "agent kestrel"};
    EXPECT_EQ(entries(), expected);
    for (const char* text :
         {"Release notes", "New thread", "⌘N", "Inbox", "Page", "Switch to Juniper", "⌘2", "⌘3"})
        EXPECT_TRUE(window().has_text(text)) << text;
    EXPECT_TRUE(shows("pal-0"));
    EXPECT_TRUE(read().palette->input->read(cx).focus_handle.is_focused(window()));

    // A secondary pane offers no pages: they belong to the pane that hosts it.
    change([&](Velmora& p, ui::Context<Velmora>&) { p.host = pane.downgrade(); });
    // The same list less its five pages: 14 entries become 9, in unchanged order.
    EXPECT_EQ(entries(), (std::vector<std::string>{"thread t1", "thread t2", "thread t3",
                                                   "thread t4", "thread t5", "thread t6", "new",
                                                   "agent juniper", "agent kestrel"}));
    change([&](Velmora& p, ui::Context<Velmora>&) { p.host.reset(); });
}

TEST_F(PaletteTest, AQueryMatchesNamesLabelsAndIdsWithoutRegardToCase) {
    open_palette();
    // With a query the threads come after the pages, the reverse of the empty list. The clock does
    // not move in this test, so no search answers and every entry comes from local matching.
    type("IN");
    // "Inbox" and "Routines" match, "New thread" does not; of the threads, the names with "in".
    EXPECT_EQ(entries(), (std::vector<std::string>{"page 2", "page 4", "thread t3", "thread t7"}));
    type(" ");  // trailing white space counts for nothing
    EXPECT_EQ(entries().size(), 4u);
    // The new label no longer contains "kest", so the match below can only come from the id, while
    // the entry still shows the label.
    change([](Velmora& p, ui::Context<Velmora>&) { p.labels["kestrel"] = "Falcon"; });
    set_query("kest");
    EXPECT_EQ(entries(), std::vector<std::string>{"agent kestrel"});  // by its id
    EXPECT_TRUE(window().has_text("Switch to Falcon"));
    // With no entry left and the pause not yet over, the list is empty but the search is still
    // pending, so the palette says it is searching.
    set_query("zzz");
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(window().has_text("Searching…"));
}

TEST_F(PaletteTest, ThreadsAreCappedAtSixtyAndAgentsPastTheNinthHaveNoHint) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        p.threads.clear();
        // Seventy threads are ten more than the cap, and eleven agents are two more than the nine
        // with a key hint.
        for (int i = 0; i < 70; ++i)
            p.threads.push_back(info("x" + std::to_string(i), "Thread " + std::to_string(i)));
        p.agents.clear();
        for (int i = 1; i <= 11; ++i) p.agents.push_back("agent" + std::to_string(i));
        p.agent = "agent1";
        p.labels.clear();
    });
    open_palette();
    // Ten agents, not eleven, because the current one, agent1, is left out.
    EXPECT_EQ(entries().size(), 6u + 1 + 5 + 10);
    // The trailing space is dropped, so the query matches all seventy names and "New thread". The
    // cap counts threads only, which gives 61 entries rather than 60.
    type("thread ");
    EXPECT_EQ(entries().size(), 60u + 1);  // "New thread" and sixty threads
    set_query("agent");
    // The number is the agent's place in the whole list with the current one counted, as
    // "juniper", second in the fixture, shows ⌘2. agent9 is the last to get one; agent10 and
    // agent11 are listed without.
    EXPECT_TRUE(window().has_text("⌘9"));
    EXPECT_FALSE(window().has_text("⌘10"));
    EXPECT_FALSE(window().has_text("⌘11"));
}

TEST_F(PaletteTest, UpAndDownWrapAndTypingGoesBackToTheFirstEntry) {
    open_palette();
    // The list has 14 entries here, so Up from 0 lands on 13 and Down from 13 lands on 0.
    const std::size_t count = entries().size();
    cx.simulate_keystrokes(window(), "up");
    EXPECT_EQ(read().palette->selected, count - 1);
    cx.simulate_keystrokes(window(), "down");
    EXPECT_EQ(read().palette->selected, 0u);
    // The selection has to be off the first entry before typing, or the reset to 0 would not show.
    cx.simulate_keystrokes(window(), "down down");
    EXPECT_EQ(read().palette->selected, 2u);
    type("i");
    EXPECT_EQ(read().palette->selected, 0u);
}

TEST_F(PaletteTest, EnterRunsTheSelectedEntry) {
    open_palette();
    type("nothing like it");
    cx.simulate_keystrokes(window(), "enter");
    EXPECT_TRUE(read().palette);  // no entry: nothing happens

    // "inbox" matches both the page and the thread "Inbox zero". Pages come before threads when
    // there is a query, so the first entry, which Enter runs, is the page.
    set_query("inbox");
    cx.simulate_keystrokes(window(), "enter");
    EXPECT_FALSE(read().palette);
    EXPECT_EQ(read().page, View::Inbox);

    change([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Memory; });
    open_palette();
    type("juniper");
    cx.simulate_keystrokes(window(), "enter");
    // The agent changes; the Memory page stays, now the new agent's.
    EXPECT_EQ(read().agent, "juniper");
    EXPECT_EQ(read().page, View::Memory);

    open_palette();
    // Starts from the Memory page, so the check shows that the command itself moves to Threads. No
    // thread is open afterwards.
    type("new");
    cx.simulate_keystrokes(window(), "enter");
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_FALSE(read().thread);
}

TEST_F(PaletteTest, EscapeAndAPressOutsideCloseItAndTheComposerGetsTheKeys) {
    open_palette();
    cx.simulate_keystrokes(window(), "escape");
    draw();
    EXPECT_FALSE(read().palette);
    EXPECT_FALSE(shows("palette"));
    EXPECT_TRUE(composer_focused());

    open_palette();
    cx.click(window(), ui::Point{10, 700});
    draw();
    EXPECT_FALSE(read().palette);
    EXPECT_TRUE(composer_focused());

    // The same key toggles it.
    open_palette();
    // The focus is in the search field now, not in the pane, so the key has to work from there as
    // well.
    cx.simulate_keystrokes(window(), "cmd-k");
    EXPECT_FALSE(read().palette);
}

TEST_F(PaletteTest, TheSearchWaitsForAPauseInTyping) {
    open_palette();
    // The pause is 250 ms and starts anew with each change. 400 ms after "bu" only 200 have passed
    // since "i", so nothing is sent; 50 more complete the pause and send "bui" once.
    type("bu");
    cx.advance_clock(200ms);
    type("i");  // within the pause: the first search never goes
    cx.advance_clock(200ms);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(std::holds_alternative<palette::Searching>(read().palette->found));
    cx.advance_clock(50ms);
    EXPECT_EQ(sent(), std::vector<std::string>{"bui"});
    // An empty list is still an answer, so the state leaves Searching even though nothing was
    // found.
    EXPECT_TRUE(std::holds_alternative<palette::Threads>(read().palette->found));
}

TEST_F(PaletteTest, HitsJoinTheTitleMatchesOnceAndOpenTheFindBarOnTheirWords) {
    // Four cases in one answer: t2 is also one of the pane's own threads, h1 is new to it, h2 has
    // no excerpt, and h3 has an empty name, shown as "Untitled".
    answer_search(200, R"({"threads":[
        {"rkey":"t2","name":"Build failure","excerpt":"the build broke at dawn"},
        {"rkey":"h1","name":"Dawn patrol","excerpt":"we met at dawn"},
        {"rkey":"h2","name":"No excerpt"},
        {"rkey":"h3","name":"","excerpt":"a dawn chorus"}]})");
    open_palette();
    type("build dawn");
    cx.advance_clock(250ms);
    draw();
    // None of the thread names holds the whole query; the hits follow in the service's order,
    // the one without an excerpt left out.
    EXPECT_EQ(entries(), (std::vector<std::string>{"thread t2", "thread h1", "thread h3"}));
    for (const char* text : {"the build broke at dawn", "we met at dawn", "Untitled"})
        EXPECT_TRUE(window().has_text(text)) << text;
    EXPECT_FALSE(window().has_text("No excerpt"));

    // Down moves from t2 to h1. Its excerpt, "we met at dawn", lacks "build", so the find bar gets
    // the second word of the query.
    cx.simulate_keystrokes(window(), "down enter");
    EXPECT_FALSE(read().palette);
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_EQ(read().thread, "h1");
    ASSERT_TRUE(read().find);
    EXPECT_EQ(read().find->query(cx), "dawn");  // the word of the query the excerpt holds

    // A title match without a hit opens without the find bar.
    change([](Velmora& p, ui::Context<Velmora>&) { p.find.reset(); });
    open_palette();
    type("icon");
    // The service still answers with the dawn hits, none of which is t4. That thread is found by
    // its title and comes first, so Enter opens it with no words to look for.
    cx.advance_clock(250ms);
    cx.simulate_keystrokes(window(), "enter");
    EXPECT_EQ(read().thread, "t4");
    EXPECT_FALSE(read().find);
}

TEST_F(PaletteTest, ALongQueryIsNotSentAndAFailedSearchSaysSo) {
    open_palette();
    // "é" is one character but two bytes. The backspace further down must remove it whole, leaving
    // exactly 512 characters, the longest query that is sent.
    set_query(std::string(512, 'a') + "é");  // 513 characters
    // Four times the pause, so the silence is due to the length and not to waiting.
    cx.advance_clock(1s);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(window().has_text("Search up to 512 characters."));
    cx.simulate_keystrokes(window(), "backspace");
    cx.advance_clock(250ms);
    draw();
    EXPECT_EQ(sent(), std::vector<std::string>{std::string(512, 'a')});
    EXPECT_FALSE(window().has_text("Search up to 512 characters."));

    answer_search(500, R"({"error":"Internal","message":"boom"})");
    set_query("b");
    cx.advance_clock(250ms);
    draw();
    EXPECT_TRUE(window().has_text("Couldn’t search messages. Showing thread names only."));
    // An error answer to a search marks only the search as failed; the pane does not count as
    // offline.
    EXPECT_FALSE(read().offline);
    // The answer of a search whose agent is no longer current is dropped.
    answer_search(200, R"({"threads":[{"rkey":"h1","name":"Dawn","excerpt":"dawn"}]})");
    set_query("c");
    change([](Velmora& p, ui::Context<Velmora>&) { p.agent = "juniper"; });
    // The agent changed within the pause, before the search could finish. The state stays
    // Searching as the new query left it, although the service had a hit ready.
    cx.advance_clock(250ms);
    EXPECT_TRUE(std::holds_alternative<palette::Searching>(read().palette->found));
}

}  // namespace
}  // namespace pane_test

namespace pane_test {
namespace {

TEST(FindInExcerpt, TakesTheWholeQueryElseItsFirstWordTheExcerptHolds) {
    struct Case {
        const char* query;
        const char* excerpt;
        std::optional<std::string> term;
    };
    // The term keeps the spelling of the query, not of the excerpt: "dawn" is returned for "DAWN".
    // In the third row both words occur but not side by side, so the whole query fails and
    // "build", first in the query, wins.
    const Case cases[] = {
        {"  Build Dawn ", "the build dawn came", "Build Dawn"},
        {"build dawn", "we met at DAWN", "dawn"},
        {"build dawn", "the build broke at dawn", "build"},
        {"noon night", "we met at dawn", std::nullopt},
        {"a.b", "axb", std::nullopt},  // literally, not as a pattern
        {"a.b", "x a.b y", "a.b"},
        {"   ", "anything", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find::in_excerpt(c.query, c.excerpt), c.term) << c.query << " / " << c.excerpt;
}

}  // namespace
}  // namespace pane_test
