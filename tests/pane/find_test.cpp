// Find in thread: the bar over the transcript, its counter, its keys and buttons, and the
// list brought to the current match, on threads the service holds.
#include <regex>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "input/actions.h"

namespace pane_test {
namespace {

constexpr const char* kDigest = "3kzatlas0003";  // routine, task, reply
constexpr const char* kBuild = "3kzatlas0002";   // routine, reply with steps and an error

class FindTest : public FlowTest {
protected:
    // The Threads page of the first agent with `rkey` open and loaded.
    void begin_on(const std::string& rkey) {
        begin();
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.choose_agent("atlas", c); });
        draw();
        open_thread(rkey);
    }
    void open_thread(const std::string& rkey) {
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.open_at(rkey, false, c); });
        draw();
        ASSERT_FALSE(read().connecting);
        ASSERT_FALSE(read().turns.empty());
    }
    void keys(const char* keystrokes) {
        cx.simulate_keystrokes(window(), keystrokes);
        draw();
    }
    void open_find() {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        keys("cmd-f");
        ASSERT_TRUE(read().find);
    }
    // Replaces the whole query, as a paste over a selection would.
    void set_query(const std::string& text) {
        read().find->input->update(cx, [&](input::TextInput& t, ui::Context<input::TextInput>& c) {
            t.set_text(text, window(), c);
        });
        draw();
    }
    bool input_focused() { return read().find->input->read(cx).focus_handle.is_focused(window()); }
    // The counter as the last frame shows it ("" when it shows none of its texts).
    std::string status() {
        static const std::regex counted("[0-9]+ of [0-9]+");
        std::string out;
        for (const std::string& text : window().texts()) {
            if (text == "Too long" || text == "Loading…" || text == "No matches" ||
                std::regex_match(text, counted))
                out = text;
        }
        return out;
    }
    std::vector<std::size_t> hits() { return read().find->hits; }
};

TEST_F(FindTest, TypingFindsTheFirstMatchAndTheKeysAndButtonsStepAroundIt) {
    begin_on(kDigest);
    open_find();
    EXPECT_TRUE(shows("find-bar"));
    EXPECT_TRUE(window().has_text("Find in thread"));
    EXPECT_TRUE(input_focused());
    EXPECT_EQ(status(), "");

    cx.simulate_input(window(), "pull request");
    draw();
    // The routine's goal and the last reply hold it; the routine comes first and is opened.
    EXPECT_EQ(hits(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(status(), "1 of 2");
    EXPECT_TRUE(read().expanded.contains(0));
    EXPECT_TRUE(window().has_text("Summarise new issues and pull requests"));
    EXPECT_FALSE(read().log.list.follow_end());

    struct Step {
        std::function<void()> press;
        const char* status;
    };
    auto press = [this](const char* k) { return [this, k] { keys(k); }; };
    auto click = [this](const char* id) {
        return [this, id] {
            cx.click(window(), ui::ElementId(id));
            draw();
        };
    };
    const Step steps[] = {
        {press("enter"), "2 of 2"},     {press("enter"), "1 of 2"},
        {press("up"), "2 of 2"},        {press("shift-enter"), "1 of 2"},
        {press("down"), "2 of 2"},      {click("find-prev"), "1 of 2"},
        {click("find-next"), "2 of 2"}, {click("find-next"), "1 of 2"},
        {press("cmd-g"), "2 of 2"},     {press("cmd-shift-g"), "1 of 2"},
    };
    for (const Step& s : steps) {
        s.press();
        EXPECT_EQ(status(), s.status);
    }
    EXPECT_EQ(read().find->query(cx), "pull request");  // no key above wrote into the field
}

TEST_F(FindTest, TheCounterSaysWhyNothingIsFoundAndMatchesAreLiteral) {
    begin_on(kDigest);
    open_find();
    struct Case {
        std::string query;
        std::vector<std::size_t> hits;
        const char* status;
    };
    const Case cases[] = {
        {"three", {1, 2}, "1 of 2"},
        {"THREE", {1, 2}, "1 of 2"},
        {"  three  ", {1, 2}, "1 of 2"},
        {"   ", {}, ""},
        {"", {}, ""},
        {"#220 (crash", {1}, "1 of 1"},
        {"#22. (", {}, "No matches"},
        {"Morning", {0, 2}, "1 of 2"},  // a routine's name, a reply's text
        {"zebra", {}, "No matches"},
        {std::string(512, 'a'), {}, "No matches"},
        {std::string(513, 'a'), {}, "Too long"},
    };
    for (const Case& c : cases) {
        set_query(c.query);
        EXPECT_EQ(hits(), c.hits) << c.query;
        EXPECT_EQ(status(), c.status) << c.query;
    }

    // While the thread loads, a query waits with "Loading…".
    set_query("three");
    change([](Velmora& p, ui::Context<Velmora>&) { p.connecting = true; });
    EXPECT_EQ(status(), "Loading…");
    change([](Velmora& p, ui::Context<Velmora>&) { p.connecting = false; });
    EXPECT_EQ(status(), "1 of 2");

    // A reply's error is searched, its steps are not.
    open_thread(kBuild);
    open_find();
    set_query("went away");
    EXPECT_EQ(hits(), std::vector<std::size_t>{1});
    set_query("ctest");
    EXPECT_EQ(status(), "No matches");
}

TEST_F(FindTest, NewItemsLeaveTheCurrentMatchWhereItIs) {
    begin_on(kDigest);
    open_find();
    set_query("issues");
    ASSERT_EQ(hits(), (std::vector<std::size_t>{0, 1, 2}));
    keys("enter");
    EXPECT_EQ(status(), "2 of 3");
    EXPECT_FALSE(read().log.list.follow_end());
    // Back at the end, as "Jump to latest" leaves the list.
    change([](Velmora& p, ui::Context<Velmora>&) { p.log.list.set_follow_end(true); });

    // A message that holds the word arrives with the thread's next items.
    ASSERT_TRUE(service_post("ai.velmora.agent.run", {{"agent", "atlas"},
                                                      {"thread", kDigest},
                                                      {"prompt", "Any more issues?"},
                                                      {"clientMessageId", "cmid-more"}})
                    .is_object());
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.read_history(false, c); });
    draw();
    ASSERT_GT(read().turns.size(), 3u);
    EXPECT_EQ(hits(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(status(), "2 of 4");
    EXPECT_TRUE(read().log.list.follow_end()) << "the same match is not scrolled to again";
    EXPECT_FALSE(read().log.pending_scroll);
}

TEST_F(FindTest, ATermGivenWhileTheThreadLoadsFindsItsFirstMatchOnceItArrives) {
    begin_on(kBuild);
    // As the palette opens a thread on a message hit: not cached yet, the term given at once.
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        p.turns_cache.clear();
        p.open_at(kDigest, true, c);
        p.start_find(window(), c, std::string("pull request"));
    });
    EXPECT_TRUE(read().connecting);
    draw();
    ASSERT_FALSE(read().connecting);
    EXPECT_EQ(hits(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(status(), "1 of 2");
    EXPECT_TRUE(read().expanded.contains(0)) << "the first match was brought into view";
    EXPECT_FALSE(read().log.list.follow_end());
    EXPECT_TRUE(input_focused());
}

TEST_F(FindTest, TheListIsBroughtToAMatchFarUp) {
    begin_on(kDigest);
    std::vector<api::Turn> turns;
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0)
            turns.push_back({api::Turn::You{"Question " + n, {}, {}, 0}});
        else
            turns.push_back(
                {api::Turn::Reply{i == 41 ? "The needle is here." : "Answer " + n, {}, 0, {}, {}}});
    }
    change([&](Velmora& p, ui::Context<Velmora>&) { p.turns = std::move(turns); });
    ASSERT_TRUE(read().log.at_latest());
    EXPECT_FALSE(shows("latest"));

    open_find();
    cx.simulate_input(window(), "NEEDLE");
    draw();
    EXPECT_EQ(status(), "1 of 1");
    EXPECT_EQ(read().log.list.first_visible_index(), 41u);
    EXPECT_TRUE(window().has_text("The needle is here."));
    EXPECT_TRUE(shows("latest")) << "the end is out of view and not followed";
}

TEST_F(FindTest, ClosingGivesTheComposerTheKeyboardAndReopeningKeepsTheQuery) {
    begin_on(kDigest);
    open_find();
    set_query("three");
    keys("escape");
    EXPECT_FALSE(read().find);
    EXPECT_FALSE(shows("find-bar"));
    EXPECT_TRUE(composer_focused());

    // Opened again while open, the bar keeps its query, selected: typing replaces it.
    open_find();
    EXPECT_EQ(status(), "");
    set_query("three");
    open_find();
    EXPECT_TRUE(input_focused());
    cx.simulate_input(window(), "new");
    draw();
    EXPECT_EQ(read().find->query(cx), "new");
    EXPECT_EQ(status(), "1 of 3");

    cx.click(window(), ui::ElementId("find-close"));
    draw();
    EXPECT_FALSE(read().find);
    EXPECT_TRUE(composer_focused());
}

}  // namespace
}  // namespace pane_test
