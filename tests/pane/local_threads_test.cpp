/*
 * Checks how threads that so far exist only as drafts or queued messages under a new-thread number
 * become rows, and how such a row is opened. The first test hands a made-up workspace straight to
 * outgoing::local_threads(). The second puts drafts into a live pane, clicks a row and reads back
 * the workspace, the composer and the rows still shown.
 */
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "outgoing/local.h"

namespace pane_test {
namespace {

workspace::Address fresh(const std::string& agent, std::uint64_t n) {
    return {agent, workspace::New{n}};
}
workspace::Delivery message(std::string id, std::string text) {
    return {std::move(id), std::move(text), {}};
}

TEST(LocalThreads, NewestFirstWithTheirDraftOrQueueAndListedOnce) {
    // Nine entries go in and five rows come out. Number 0, the other agent's draft and the
    // existing thread t1 are left out, and 4, which has both a draft and a queue, is listed once,
    // from its queue.
    workspace::Workspace w;
    w.drafts[fresh("atlas", 2)] = {"second thread\nmore", {}};
    w.drafts[fresh("atlas", 5)] = {" \n", {nullptr}};
    w.drafts[fresh("atlas", 0)] = {"not begun", {}};
    w.drafts[fresh("other", 9)] = {"another agent's", {}};
    w.drafts[{"atlas", workspace::Thread{"t1"}}] = {"an existing thread", {}};
    workspace::Queue sending{message("m1", "sending it"), {}, {}};
    // The row is titled by the message being sent and counts just those behind it: m3 and m4 make
    // "2 queued".
    workspace::Queue queued{
        message("m2", "first"), {message("m3", "second"), message("m4", "third")}, {}};
    workspace::Queue failed{message("m5", "failed"), {}, "Too big"};
    w.queues[fresh("atlas", 3)] = sending;
    w.queues[fresh("atlas", 7)] = queued;
    w.queues[fresh("atlas", 4)] = failed;
    w.drafts[fresh("atlas", 4)] = {"draft behind a queue", {}};

    using outgoing::LocalThread;
    const std::vector<LocalThread> want = {
        {7, "first", 0, "2 queued"},
        {5, " \n", 1, "Draft"},
        {4, "failed", 0, "Retry"},
        {3, "sending it", 0, "Sending…"},
        {2, "second thread\nmore", 0, "Draft"},
    };
    EXPECT_EQ(outgoing::local_threads(w, "atlas"), want);
    EXPECT_TRUE(outgoing::local_threads(w, "").empty());

    // The draft of 5 has blank text and one image, so its title falls back to "Image"; the draft
    // of 2 gives its first line alone.
    EXPECT_EQ(outgoing::local_title(want[1]), "Image");
    EXPECT_EQ(outgoing::local_title(want[4]), "second thread");
}

class StartRowTest : public FlowTest {};

TEST_F(StartRowTest, TheStartRowListsLocalThreadsAndAClickShowsOne) {
    begin();
    change([](Velmora& p, ui::Context<Velmora>& c) {
        p.reset_chat(c);
        p.page = View::Threads;
        p.workspace.drafts[fresh(kAgent, 2)] = {"older idea", {}};
        p.workspace.drafts[fresh(kAgent, 5)] = {"newer idea", {}};
    });
    draw();
    ASSERT_TRUE(shows(ui::ElementId("pending", 2)));
    ASSERT_TRUE(shows(ui::ElementId("pending", 5)));
    // y grows downwards, so the newer draft has the smaller value.
    EXPECT_LT(window().bounds_of(ui::ElementId("pending", 5))->origin.y,
              window().bounds_of(ui::ElementId("pending", 2))->origin.y)
        << "newest first";
    EXPECT_TRUE(window().has_text("newer idea"));

    cx.click(window(), window().bounds_of(ui::ElementId("pending", 2))->center());
    draw();
    EXPECT_EQ(read().workspace.fresh, 2u);
    EXPECT_FALSE(read().thread);
    EXPECT_FALSE(shows(ui::ElementId("pending", 5))) << "a begun new thread has no start row";
    EXPECT_EQ(read().composer.read(cx).text(), "older idea") << "its draft is in the composer";

    // A local thread whose draft went meanwhile opens nothing.
    change([](Velmora& p, ui::Context<Velmora>& c) {
        p.reset_chat(c);
        p.workspace.drafts.erase(fresh(kAgent, 2));
    });
    draw();
    // This test gave 7 neither a draft nor a queue, so fresh has to stay 0.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.open_local(7, c); });
    EXPECT_EQ(read().workspace.fresh, 0u);
}

}  // namespace
}  // namespace pane_test
