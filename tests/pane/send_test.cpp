/*
 * Follows messages from the composer through the queue of their thread into the history the
 * service keeps. A send files the message under its address; the answer, or a history read that
 * holds the same message id, confirms it and lets the next waiting one go, after which the reply
 * is polled. The tests compare the pane's queue, the turns it shows and what the service stored.
 * Between submit_now() and the next draw() no answer has been handled, so checks placed there see
 * the message in flight. Injected faults force the failures and the unusual orders.
 */
#include <algorithm>
#include <thread>

#include "flow_fixture.h"
#include "ui/image.h"
#include "ui/keystroke.h"

using namespace std::chrono_literals;

namespace pane_test {
namespace {

// Adds a send that stops short of the service's answer, and a look at the queue of the address
// under test.
class SendTest : public FlowTest {
protected:
    // Puts the text in the composer and sends it at once, nothing in between running.
    void submit_now(const std::string& text) {
        read().composer.update(cx,
                               [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
                                   input::ViewHost host(nullptr, icx);
                                   input.set_text(text, host);
                               });
        // send() takes its text from the composer, so the update above has to be complete first.
        // Neither step runs pending tasks, so a caller can still inspect the queue.
        with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.send(c); });
    }
    // Null when nothing is queued for that address, which the tests read as "confirmed". Ask again
    // after each step and don't keep the pointer: confirming a message removes the queue it points
    // into.
    const workspace::Queue* queue_here() { return read().workspace.queue(here()); }
};

TEST_F(SendTest, AMessageIsPendingThenConfirmedAndItsRunsReplyLandsInTheHistory) {
    begin();
    ASSERT_EQ(read().thread, kThread);
    const std::size_t before = read().turns.size();

    cx.click(window(), "composer");
    draw();
    cx.simulate_input(window(), "Plan my week");
    // Enter, looked at before the answer can land.
    window().dispatch_keystroke(ui::parse_keystrokes("enter")->front());
    // Pending: in the queue, out of the composer.
    ASSERT_TRUE(queue_here());
    // Copied, because the queue is gone after the draw below, while the id is still needed to find
    // the message among the turns.
    const std::string id = queue_here()->head.id;
    EXPECT_EQ(queue_here()->head.text, "Plan my week");
    EXPECT_EQ(read().composer.read(cx).text(), "");

    draw();
    EXPECT_FALSE(queue_here()) << "confirmed";
    EXPECT_EQ(turns_with_id(id), 1u);
    ASSERT_TRUE(read().following.run());

    // The reply grows over many polls, and its tool call shows as a live step on the way.
    std::vector<std::string> partials;
    bool saw_step = false;
    // At most 400 steps of 150 ms, which is 60 s of test clock. A run that never ends therefore
    // fails the idle() check below and does not hang the test.
    for (int i = 0; i < 400 && read().following.run(); ++i) {
        // Fetched again on each pass, as advancing the clock can change or end the run. Only a
        // changed partial is recorded, so the size of `partials` counts distinct stages of the
        // reply.
        const auto* live = read().following.run();
        if (partials.empty() || partials.back() != live->partial) partials.push_back(live->partial);
        // Once seen, the step stays seen: it only has to match in some pass, not in the last one.
        for (const auto& step : live->steps)
            saw_step = saw_step || (step.what == "List the project files" && step.call == "ls" &&
                                    step.where == "bash on devbox");
        cx.advance_clock(150ms);
    }
    draw();
    EXPECT_TRUE(saw_step);
    EXPECT_GT(partials.size(), 4u);
    // rfind(x, 0) == 0 means "starts with x", so each stage must extend the one before: "ab" then
    // "abc" passes, "ab" then "ax" fails. Starting at 1 also keeps an empty list harmless.
    for (std::size_t i = 1; i < partials.size(); ++i)
        EXPECT_EQ(partials[i].rfind(partials[i - 1], 0), 0u) << "the reply only grows";
    EXPECT_TRUE(read().following.idle());

    const Velmora& p = read();
    // Two more turns: the message and its reply.
    ASSERT_EQ(p.turns.size(), before + 2);
    ASSERT_TRUE(p.turns.back().reply());
    EXPECT_NE(p.turns.back().reply()->text.find("You asked: \u201cPlan my week\u201d"),
              std::string::npos);
    EXPECT_EQ(p.turns.back().reply()->steps.size(), 2u);
    EXPECT_EQ(turns_with_id(id), 1u);
    const auto messages = said(kThread);
    // Counted at the service, so a message sent twice would show here even if the pane drew it
    // once.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Plan my week"), 1);
}

TEST_F(SendTest, FromHomeANewThreadTakesItsRealId) {
    begin();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
    draw();
    submit_now("Start something new");
    // The Threads page on a provisional new thread, which holds the message.
    EXPECT_EQ(read().page, View::Threads);
    EXPECT_FALSE(read().thread);
    EXPECT_EQ(read().workspace.fresh, 1u);
    // The thread has no id yet, so its address carries the number held in `fresh`: 1 gives New{1}.
    const workspace::Address provisional{kAgent, workspace::New{1}};
    ASSERT_TRUE(read().workspace.queue(provisional));
    const std::string id = read().workspace.queue(provisional)->head.id;

    // The answer brings the real thread id. Everything that stood for the provisional thread has
    // to move over together: the open thread, the remembered one, the current address and the
    // list, while `fresh` returns to 0 and the queue under New{1} goes.
    draw();
    const Velmora& p = read();
    ASSERT_TRUE(p.thread);
    EXPECT_NE(*p.thread, kThread);
    EXPECT_EQ(p.workspace.fresh, 0u);
    EXPECT_EQ(p.workspace.remembered.at(kAgent), *p.thread);
    EXPECT_TRUE(p.workspace.queues.empty());
    EXPECT_EQ(p.workspace.current, (workspace::Address{kAgent, workspace::Thread{*p.thread}}));
    EXPECT_EQ(turns_with_id(id), 1u);
    EXPECT_TRUE(p.following.run());
    ASSERT_FALSE(p.threads.empty());
    EXPECT_EQ(p.threads.front().rkey, *p.thread) << "the list shows the new thread";
    EXPECT_EQ(said(*p.thread), std::vector<std::string>{"Start something new"});
}

TEST_F(SendTest, ANewThreadLeftBeforeItsAnswerDoesNotPullTheViewBack) {
    begin();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.show(View::Home, c); });
    draw();
    submit_now("Left behind");
    // Leaves while the message is still in flight. Its answer may now confirm the message and
    // refresh the list, but must not touch the open or the remembered thread.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.open_at(kThread, false, c); });
    draw();
    const Velmora& p = read();
    EXPECT_EQ(p.thread, kThread);
    EXPECT_EQ(p.workspace.remembered.at(kAgent), kThread);
    EXPECT_TRUE(p.workspace.queues.empty()) << "confirmed all the same";
    ASSERT_FALSE(p.threads.empty());
    // The test never learns the new thread's id from the view, so it takes the thread from the top
    // of the list and identifies it by its only message.
    EXPECT_EQ(said(p.threads.front().rkey), std::vector<std::string>{"Left behind"});
    const auto shown = shown_messages();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Left behind"), 0);
}

TEST_F(SendTest, TwoQuickMessagesGoOutOneAfterTheOtherInOrder) {
    begin();
    submit_now("one");
    submit_now("two");
    // Only the head is being sent; "two" is held in `waiting` until "one" is confirmed, which is
    // what keeps the order.
    ASSERT_TRUE(queue_here());
    EXPECT_EQ(queue_here()->head.text, "one");
    ASSERT_EQ(queue_here()->waiting.size(), 1u);
    EXPECT_EQ(queue_here()->waiting[0].text, "two");
    draw();
    EXPECT_FALSE(queue_here());
    auto messages = said(kThread);
    // Guards the end() - 2 below, which needs at least two messages.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
              (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "one"), 1);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "two"), 1);
}

TEST_F(SendTest, WhatSendsNothing) {
    begin();
    // A null `set` means the text alone is the reason nothing is sent. The setters are plain
    // function pointers, so their lambdas can't capture and work only on the pane they are given.
    struct Case {
        const char* name;
        const char* text;
        void (*set)(Velmora&);
    };
    const Case cases[] = {
        {"blanks only", "  \n ", nullptr},
        {"while recording", "hi",
         [](Velmora& p) {
             p.voice.now = voice::Recording{{}, ui::Task<void>(), true};
         }},
        {"off the thread pages", "hi", [](Velmora& p) { p.page = View::Memory; }},
        {"the composer bound elsewhere", "hi",
         [](Velmora& p) {
             // The page and the client stay usable; only the address that the composer belongs to
             // no longer fits the open thread.
             p.workspace.current = workspace::Address{"atlas", workspace::New{0}};
         }},
        {"without a client", "hi", [](Velmora& p) { p.client.reset(); }},
    };
    // Kept to repair the pane before each row, since one setter drops the client and another
    // replaces the current address.
    const auto client = read().client;
    const auto current = read().workspace.current;
    const std::size_t sent = logged("ai.velmora.agent.run");
    for (const Case& c : cases) {
        with_pane([&](Velmora& p, ui::Context<Velmora>&) {
            // The good state comes back first and the row's own change goes last, so each row is
            // stopped by one reason only. Without this, the Memory page set by the third row would
            // also hold back the fourth.
            p.voice.stop();
            p.client = client;
            p.page = View::Threads;
            p.workspace.current = current;
            if (c.set) c.set(p);
        });
        submit_now(c.text);
        // Gives a request sent by mistake the time to reach the service's log before the counts
        // are compared.
        cx.run_until_parked();
        EXPECT_TRUE(read().workspace.queues.empty()) << c.name;
        // The row that moves to the Memory page is left out of the draft check.
        if (read().page == View::Threads) {
            EXPECT_EQ(read().composer.read(cx).text(), c.text) << c.name << ": the draft stays";
        }
    }
    // One comparison covers all the rows: the log may not have grown by a single run request.
    EXPECT_EQ(logged("ai.velmora.agent.run"), sent);
}

TEST_F(SendTest, APictureAloneGoesWithTheEmptyText) {
    begin();
    const std::vector<std::uint8_t> bytes{0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        p.attachments = {ui::Image::from_bytes(ui::ImageFormat::Jpeg, bytes)};
    });
    // Blank text on its own sends nothing, as the test above shows; here the attachment is what
    // makes the message worth sending.
    submit_now("");
    // Emptied by the send itself, before any answer has been handled.
    EXPECT_TRUE(read().attachments.empty());
    draw();
    const api::Json items =
        service_get("ai.velmora.thread.getItems", {{"agent", kAgent}, {"thread", kThread}});
    const api::Json& sent = items["items"].back();
    EXPECT_EQ(sent["kind"], "you");
    EXPECT_EQ(sent["text"], "");
    // The history gives the number of pictures, not the pictures.
    EXPECT_EQ(sent["images"], 1);
}

// The answer and the history read that confirms the same message may come in either order:
// whichever comes first confirms it, and nothing is shown or sent twice.
TEST_F(SendTest, TheAnswerFirstThenTheHistory) {
    begin();
    submit_now("first");
    submit_now("second");
    const std::string id = queue_here()->head.id;
    draw();
    // The answer echoed the message and read the history, which holds it too.
    EXPECT_FALSE(queue_here());
    EXPECT_EQ(turns_with_id(id), 1u);
    // Reads a history that holds a message the turns show already. It has to be matched by id and
    // not added a second time.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.read_history(false, c); });
    draw();
    EXPECT_EQ(turns_with_id(id), 1u);
    auto messages = said(kThread);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
              (std::vector<std::string>{"first", "second"}));
}

TEST_F(SendTest, TheHistoryFirstThenTheAnswer) {
    begin();
    // The service takes the message and the connection drops: the client tries again with the
    // same id, whose answer is a second late, and meanwhile the history shows the message.
    faults({{"droppedAfter", 1}, {"latencyMs", 1000}, {"only", "ai.velmora.agent.run"}});
    submit_now("first");
    submit_now("second");
    const std::string id = queue_here()->head.id;
    // Taken as a plain value so that the background work below captures the number and not the
    // fixture.
    const int port_number = port();
    with_pane([&](Velmora&, ui::Context<Velmora>& c) {
        c.spawn([port_number](ui::WeakEntity<Velmora> self, ui::AsyncApp app) -> ui::Task<void> {
             // Watches the service through a client of its own, away from the pane, so waiting
             // doesn't confirm anything. Up to 400 tries, 5 ms apart, give it at least 2 s if the
             // message never turns up, longer than the one-second delay of the answer. The faults
             // are limited to the run request and don't slow these reads.
             auto seen = app.background_executor().spawn([port_number] {
                 httplib::Client http("127.0.0.1", port_number);
                 http.set_bearer_token_auth(kKey);
                 for (int i = 0; i < 400; ++i) {
                     auto got = http.Get("/xrpc/ai.velmora.thread.getItems",
                                         httplib::Params{{"agent", kAgent}, {"thread", kThread}},
                                         httplib::Headers{});
                     // The quotes are part of the search: it looks for the whole JSON string
                     // "first", not for the word inside a longer text.
                     if (got && got->body.find("\"first\"") != std::string::npos) return;
                     std::this_thread::sleep_for(5ms);
                 }
             });
             co_await seen;
             self.update(app, [](Velmora& p, ui::Context<Velmora>& pc) {
                 // The answer is still to come: the message is in flight.
                 EXPECT_TRUE(p.workspace.queue({kAgent, workspace::Thread{kThread}}));
                 // Confirms the message from the history while its answer is still out; the answer
                 // then arrives for a message that is no longer queued and must change nothing.
                 p.read_history(false, pc);
             });
         }).detach();
    });
    draw();
    EXPECT_FALSE(queue_here());
    EXPECT_EQ(turns_with_id(id), 1u);
    auto messages = said(kThread);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
              (std::vector<std::string>{"first", "second"}));
    // The message went out twice, but with the same id, so the service stored it once. The log
    // line below proves that the drop really took place.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "first"), 1);
    EXPECT_EQ(logged("ai.velmora.agent.run dropped"), 1u);
}

TEST_F(SendTest, AFailedSendKeepsItsWordsOnTheMessageUntilRetried) {
    begin();
    struct Case {
        const char* fault;
        const char* words;
    };
    const Case cases[] = {
        {"throttled", "You're sending messages too quickly; wait a moment."},
        {"malformed", "Velmora couldn't take your message."},
    };
    for (const Case& c : cases) {
        // The fault is spent after one run request, so the first send fails and the retry further
        // down gets through.
        faults({{c.fault, 1}, {"only", "ai.velmora.agent.run"}});
        const std::string text = std::string("after ") + c.fault;
        submit_now(text);
        draw();
        ASSERT_TRUE(queue_here()) << c.fault;
        EXPECT_EQ(queue_here()->failure, c.words);
        EXPECT_EQ(queue_here()->head.text, text);
        EXPECT_TRUE(read().signed_in);
        EXPECT_FALSE(read().notice) << "the failure stays on its message";
        auto messages = said(kThread);
        // The service refused the message before storing it, so the retry can't produce a second
        // copy.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), text), 0) << c.fault;

        // Retry sends it again, with the same id.
        const std::string id = queue_here()->head.id;
        with_pane([&](Velmora& p, ui::Context<Velmora>& pc) {
            auto again = p.workspace.retry(here(), id);
            // retry() can come back empty, so this is checked before the value is moved out.
            // Inside the lambda a failed assertion leaves only the lambda.
            ASSERT_TRUE(again);
            p.deliver(here(), std::move(*again), pc);
        });
        draw();
        EXPECT_FALSE(queue_here()) << c.fault;
        EXPECT_EQ(turns_with_id(id), 1u) << c.fault;
        messages = said(kThread);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), text), 1) << c.fault;
    }
}

TEST_F(SendTest, AnExpiredSignInFailsTheMessageAndSignsOut) {
    begin();
    faults({{"unauthorized", 1}, {"only", "ai.velmora.agent.run"}});
    submit_now("too late");
    draw();
    EXPECT_FALSE(read().signed_in);
    const auto out = signed_out();
    ASSERT_EQ(out.size(), 1u);
    // The pane is signed out by now, so the unsent message is looked for in the workspace that
    // travels with the event, under the same address and with its failure text.
    ASSERT_TRUE(out[0].kept);
    const workspace::Queue* kept = out[0].kept->queue(here());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->head.text, "too late");
    EXPECT_EQ(kept->failure, "Sign in to Velmora again.");
}

TEST_F(SendTest, RetryEditAndCancel) {
    begin();
    // One fault for three messages: the first uses it up and fails, and the other two stay behind
    // it without being sent.
    faults({{"throttled", 1}, {"only", "ai.velmora.agent.run"}});
    submit_now("failed one");
    draw();
    submit_now("waiting one");
    submit_now("kept one");
    draw();
    ASSERT_TRUE(queue_here());
    ASSERT_TRUE(queue_here()->failure);
    ASSERT_EQ(queue_here()->waiting.size(), 2u) << "nothing overtakes a failed message";

    // Cancel takes a waiting message out; a failed one is edited only with nothing behind it.
    const std::string waiting = queue_here()->waiting[0].id, head = queue_here()->head.id;
    with_pane([&](Velmora& p, ui::Context<Velmora>&) {
        // cancel() returns the message it removed. That leaves "kept one" behind the failed head,
        // which is why edit_failed() refuses on the next line.
        EXPECT_EQ(p.workspace.cancel(here(), waiting)->text, "waiting one");
        EXPECT_FALSE(p.workspace.edit_failed(here(), head));
    });
    EXPECT_TRUE(read().can_restore(cx));
    type_into_composer("typing");
    EXPECT_FALSE(read().can_restore(cx)) << "the composer holds text";
    type_into_composer("");

    // Only the failed message is delivered by hand. Its confirmation lets "kept one" follow on its
    // own, so the service ends up with both in the order they were written.
    with_pane([&](Velmora& p, ui::Context<Velmora>& pc) {
        p.deliver(here(), *p.workspace.retry(here(), head), pc);
    });
    draw();
    EXPECT_FALSE(queue_here());
    auto messages = said(kThread);
    EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
              (std::vector<std::string>{"failed one", "kept one"}));
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "waiting one"), 0);
}

TEST_F(SendTest, TheEchoIsLeftOutForADuplicateOrWhatIsShownAlready) {
    begin();
    // `sent_before` means the service already knows the id, `shown_before` that the pane's turns
    // hold it. `shown_after` is how many turns carry the id once the answer has been handled.
    struct Case {
        const char* name;
        bool sent_before, shown_before;
        std::size_t shown_after;
    };
    // The duplicate ends at 0: the answer adds no echo for an id the service knew, and the history
    // read that would bring the message in is made to fail. The third row stays at 1 because the
    // turn put there beforehand is found by its id.
    const Case cases[] = {
        {"a new message is echoed", false, false, 1},
        {"a duplicate is not", true, false, 0},
        {"nor one the turns hold", false, true, 1},
    };
    for (const Case& c : cases) {
        const std::string id = std::string("cmid-") + c.name;
        if (c.sent_before) {
            ASSERT_TRUE(service_post("ai.velmora.agent.run", {{"agent", kAgent},
                                                              {"thread", kThread},
                                                              {"prompt", c.name},
                                                              {"clientMessageId", id},
                                                              {"via", "desktop"}})
                            .is_object());
        }
        // The history read after the answer fails, so the turns show what the answer did.
        faults({{"malformed", 1}, {"only", "thread.getItems"}});
        with_pane([&](Velmora& p, ui::Context<Velmora>& pc) {
            // Drops the run followed since the previous row, so its polls can't mix with this one.
            p.following = {};
            p.follow_task.reset();
            if (c.shown_before)
                p.turns.push_back(api::Turn{api::Turn::You{c.name, id, std::nullopt, 0}});
            // Fills the queue and delivers by hand, bypassing send(), because the test has to
            // choose the message id itself.
            workspace::Delivery delivery{id, c.name, {}};
            p.workspace.queues.emplace(here(), workspace::Queue{delivery, {}, std::nullopt});
            p.deliver(here(), delivery, pc);
        });
        draw();
        EXPECT_FALSE(queue_here()) << c.name;
        EXPECT_EQ(turns_with_id(id), c.shown_after) << c.name;
        // Proves that the fault hit the history read, so the count above is due to the answer
        // alone. The notice is cleared afterwards so that the next row has to produce its own.
        EXPECT_TRUE(read().notice) << c.name << ": the history read failed";
        with_pane([](Velmora& p, ui::Context<Velmora>&) { p.notice.reset(); });
    }
}

TEST_F(SendTest, MovingToAnotherThreadBeforeTheAnswerKeepsTheView) {
    begin();
    // Posted without a "thread", so the service starts a new one and names it in the answer. It
    // exists before the pane sends anything.
    const api::Json other = service_post(
        "ai.velmora.agent.run",
        {{"agent", kAgent}, {"prompt", "Elsewhere"}, {"clientMessageId", "cmid-other"}});
    const std::string rkey = other["thread"];
    submit_now("for the first thread");
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.open_at(rkey, false, c); });
    draw();
    const Velmora& p = read();
    EXPECT_EQ(p.thread, rkey);
    EXPECT_FALSE(queue_here()) << "confirmed all the same";
    EXPECT_EQ(shown_messages(), std::vector<std::string>{"Elsewhere"}) << "no echo here";
    ASSERT_FALSE(p.threads.empty());
    // The first thread received its message after the other one was made, so it stands on top only
    // in a list read after that send.
    EXPECT_EQ(p.threads.front().rkey, kThread) << "the list was read again";
    auto messages = said(kThread);
    EXPECT_EQ(messages.back(), "for the first thread");
}

}  // namespace
}  // namespace pane_test
