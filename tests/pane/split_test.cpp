// The split view: which thread the secondary pane opens, what reopening reloads, what the
// secondary hands to its host, and where the Threads button finds no room for the list.
#include "window_fixture.h"

namespace pane_test {
namespace {

// Fills in only the key and a name made from it, so "a" becomes "Thread a".
api::ThreadInfo listed(std::string rkey) {
    api::ThreadInfo t;
    t.rkey = std::move(rkey);
    // Reads t.rkey because the parameter has already been moved from.
    t.name = "Thread " + t.rkey;
    return t;
}

// The fixture's pane is the primary, and its peer is the secondary, another Velmora entity.
// Toggling through the primary opens and closes the split in turn, with a draw after each so that
// bounds and focus are up to date.
class SplitTest : public PaneWindowTest {
protected:
    void SetUp() override {
        start_service();
        signed_in_pane();
        open();
        with_pane([&](Velmora& p, ui::Context<Velmora>&) { p.focus.focus(window()); });
        draw();
    }
    void toggle() {
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.toggle_split(window(), c); });
        draw();
    }
    // Needs a toggle to have made the peer first. The handle is returned by value, so a test can
    // hold it after the primary has let go of its own.
    ui::Entity<Velmora> peer() { return *read().peer; }
};

TEST_F(SplitTest, TheSecondaryOpensTheFirstThreadThePrimaryDoesNotShow) {
    struct Case {
        std::vector<std::string> threads;
        std::optional<std::string> open;
        std::optional<std::string> secondary;
    };
    // The first thread in list order that is not open wins: with b open, a, b, c gives a. When the
    // only thread is already open the secondary is still made, but shows no thread.
    const Case cases[] = {
        {{"a", "b", "c"}, "b", "a"},      {{"a", "b", "c"}, "a", "b"},
        {{"a", "b"}, std::nullopt, "a"},  {{"a"}, "a", std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            // Without this the toggle would close the split or bring back the kept peer with its
            // earlier thread, instead of choosing one anew.
            p.peer.reset();
            p.split_open = false;
            p.threads.clear();
            for (const auto& rkey : c.threads) p.threads.push_back(listed(rkey));
            p.thread = c.open;
        });
        toggle();
        ASSERT_TRUE(read().peer);
        EXPECT_EQ(peer().read(cx).thread, c.secondary) << c.threads.size();
        EXPECT_TRUE(read().split_open);
    }
}

TEST_F(SplitTest, ReopeningReloadsTheKeptPeerAndItsModesFollowThePrimary) {
    toggle();
    const ui::Entity<Velmora> kept = peer();
    const std::string open = *kept.read(cx).thread;
    toggle();
    EXPECT_FALSE(read().split_open);
    EXPECT_TRUE(composer_focused());

    // Changed while the split is closed, so the peer can only match the primary's modes again if
    // reopening copies them over.
    with_pane(
        [](Velmora& p, ui::Context<Velmora>&) { p.modes[*p.agent] = state::Permissions::Allow; });
    // Counted after closing, so that the differences below come from the reopening alone.
    const std::size_t lists = requests("thread.list"), items = requests("thread.getItems"),
                      pickers = requests("model.picker");
    toggle();
    EXPECT_EQ(read().peer->id(), kept.id());
    EXPECT_EQ(kept.read(cx).thread, open);
    EXPECT_EQ(requests("thread.list"), lists + 1);
    EXPECT_GE(requests("thread.getItems"), items + 1);
    EXPECT_EQ(requests("model.picker"), pickers + 1);
    EXPECT_EQ(kept.read(cx).modes, read().modes);
    EXPECT_TRUE(kept.read(cx).composer.read(cx).focus_handle.is_focused(window()));
}

TEST_F(SplitTest, TheSecondarysToggleClosesThroughTheHostAndStopsItsDictation) {
    toggle();
    peer().update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
        // Puts the secondary in the middle of a dictation, so that the idle check below has
        // something to show.
        p.voice.now = voice::Transcribing{};
        p.toggle_split(window(), c);
    });
    draw();
    EXPECT_FALSE(read().split_open);
    EXPECT_TRUE(peer().read(cx).voice.idle());
    EXPECT_TRUE(composer_focused());

    // With its host gone, the secondary's requests go nowhere.
    const ui::Entity<Velmora> orphan = peer();
    // The local handle keeps the secondary alive after the primary drops it, which allows it to be
    // used without a host.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.peer.reset(); });
    orphan.update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
        p.host = ui::WeakEntity<Velmora>();
        p.toggle_split(window(), c);
        p.show(View::Inbox, c);
        p.refresh_approvals(c);
    });
    // Lets deferred work finish before the page is read, so that a late switch to the Inbox would
    // be noticed.
    cx.run_until_parked();
    EXPECT_EQ(read().page, View::Threads);
}

TEST_F(SplitTest, AnAnswerInTheSecondaryGoesThroughTheHostAndBothPanesFollowIt) {
    toggle();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.refresh_approvals(c); });
    cx.run_until_parked();
    ASSERT_EQ(read().inbox.approvals.size(), 1u);
    ASSERT_EQ(peer().read(cx).inbox.approvals, read().inbox.approvals);
    const api::Approval approval = read().inbox.approvals[0];

    peer().update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
        p.answer(approval, true, false, c);
        EXPECT_TRUE(p.inbox.answers.empty());  // the host's to send, after this update
    });
    // Both panes show the answer on its way before it lands.
    bool pending_in_both = false;
    // Looks from within the deferred work, because by the time run_until_parked returns the answer
    // has landed and both panes have cleared it.
    cx.defer([&](ui::App& app) {
        pending_in_both = pane.read(app).inbox.answers.count(approval.uri) &&
                          peer().read(app).inbox.answers.count(approval.uri);
    });
    cx.run_until_parked();
    EXPECT_TRUE(pending_in_both);
    EXPECT_EQ(requests("approval.answer"), 1u);
    EXPECT_TRUE(read().inbox.approvals.empty());
    EXPECT_TRUE(peer().read(cx).inbox.approvals.empty());
    EXPECT_TRUE(peer().read(cx).inbox.answers.empty());
}

TEST_F(SplitTest, TheThreadsButtonOpensThePaletteWhereTheListHasNoRoom) {
    struct Case {
        float width;
        bool labels, split;
        bool palette;
    };
    const Case cases[] = {
        {1300, true, true, true},    // 1300 − 116 = 1184, under the 1220 a split wants
        {1336, true, true, false},   // 1220 exactly
        {760, false, false, false},  // 760 exactly
        {759, false, false, true},
    };
    for (const Case& c : cases) {
        ui::Window& w = window();
        w.resize({c.width, 700});
        draw();
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) {
            p.messenger.reset();
            p.palette.reset();
            p.rail_labels = c.labels;
            p.split_open = c.split;
            p.page = View::Threads;
            p.sidebar_shown = true;
            p.show_threads(true, w, pcx);
        });
        // The flag starts true, so one column serves both checks. At 759 the palette opens and the
        // flag stays true; at 1336 the palette stays shut and the flag turns false.
        EXPECT_EQ(read().palette.has_value(), c.palette) << c.width;
        // Where the list fits, the button on the Threads page turns it off.
        EXPECT_EQ(read().sidebar_shown, c.palette) << c.width;
        // At the widths with room the flag has just been turned off, so this call has to turn it
        // on again.
        with_pane([&](Velmora& p, ui::Context<Velmora>& pcx) { p.show_threads(false, w, pcx); });
        if (!c.palette) {
            EXPECT_TRUE(read().sidebar_shown) << c.width;  // GoThreads never hides it
        }
    }
}

}  // namespace
}  // namespace pane_test
