/*
 * Pins down how a Workspace queues messages, keeps drafts and numbers new threads, with no window
 * or network: the tests play the service by calling confirm() or by writing a queue's failure.
 * submit() hands back a delivery only when its conversation has nothing outstanding, and otherwise
 * lets the message wait. confirm() takes the head off and hands out the next one, while a failed
 * head holds up the rest until retry() or edit_failed(). When a new thread turns into a real one,
 * its queue, its draft and the current address may move with it.
 */
#include "workspace/workspace.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using workspace::Address;
using workspace::Delivery;
using workspace::Draft;
using workspace::New;
using workspace::Thread;
using workspace::Workspace;

Address thread(const std::string& agent, const std::string& rkey) { return {agent, Thread{rkey}}; }
// Number 0 asks begin() for a new number; any other number names a new thread that already has
// one.
Address fresh(const std::string& agent, std::uint64_t number) { return {agent, New{number}}; }
Draft text(const std::string& t) { return {t, {}}; }

}  // namespace

namespace workspace {
// Readable addresses in failure messages.
void PrintTo(const Address& a, std::ostream* out) {
    *out << a.agent << "/";
    // std::get in the other branch throws for anything but New, so a further kind of target would
    // need a branch of its own here.
    if (auto* t = std::get_if<Thread>(&a.target))
        *out << t->rkey;
    else
        *out << "new " << std::get<New>(a.target).number;
}
}  // namespace workspace

namespace {

// A handle that stands for a decoded picture; the workspace never looks inside one.
workspace::Picture picture() {
    // Shares ownership of the int while pointing at it as if it were an Image, so the pointer must
    // never be followed. Two live handles from separate calls compare unequal, which lets tests
    // tell pictures apart.
    auto owner = std::make_shared<int>(0);
    return workspace::Picture(owner, reinterpret_cast<const ui::Image*>(owner.get()));
}

std::vector<std::string> texts(const std::vector<Delivery>& deliveries) {
    std::vector<std::string> out;
    for (const auto& d : deliveries) out.push_back(d.text);
    return out;
}

// Submits a text message; gives back the delivery to send now, if any.
std::optional<Delivery> send(Workspace& w, const Address& address, const std::string& t) {
    return w.submit(address, text(t));
}

TEST(Workspace, BeginGivesNewThreadsFreshNumbers) {
    Workspace w;
    EXPECT_EQ(w.fresh, 0u);
    EXPECT_EQ(w.begin(fresh("ag", 0)), fresh("ag", 1));
    EXPECT_EQ(w.fresh, 1u);
    EXPECT_EQ(w.counter, 1u);
    EXPECT_EQ(w.current, fresh("ag", 1));
    // One counter serves all agents: the first new thread of "other" gets 2, not 1.
    EXPECT_EQ(w.begin(fresh("other", 0)), fresh("other", 2)) << "numbers are never reused";
    EXPECT_EQ(w.current, fresh("other", 2));

    // Set to an unrelated thread, so the loop can show that begin() leaves the current address
    // alone unless it gives out a number. Even the unknown number 7 comes back as it is.
    w.current = thread("ag", "t");
    const Address unchanged[] = {thread("ag", "t1"), fresh("ag", 1), fresh("ag", 7)};
    for (const auto& address : unchanged) {
        EXPECT_EQ(w.begin(address), address);
        EXPECT_EQ(w.counter, 2u);
        EXPECT_EQ(w.fresh, 2u);
        EXPECT_EQ(w.current, thread("ag", "t"));
    }
}

TEST(Workspace, OneMessageInFlightPerConversationInOrder) {
    Workspace w;
    const Address a = thread("ag", "t1");
    auto first = send(w, a, "one");
    ASSERT_TRUE(first);
    EXPECT_EQ(w.queue(a)->status(), "Sending\u2026");
    EXPECT_FALSE(send(w, a, "two"));
    // The count covers waiting messages only: "one" is in flight and "two" waits, so it says 1.
    EXPECT_EQ(w.queue(a)->status(), "1 queued");
    EXPECT_FALSE(send(w, a, "three"));
    EXPECT_EQ(w.queue(a)->status(), "2 queued");
    EXPECT_TRUE(send(w, thread("ag", "t2"), "elsewhere")) << "queues are per conversation";
    EXPECT_TRUE(send(w, thread("other", "t1"), "another agent"));

    // The head is kept apart from `waiting`, so its id is added by hand to make three.
    std::set<std::string> ids{first->id};
    for (const auto& d : w.queue(a)->waiting) ids.insert(d.id);
    EXPECT_EQ(ids.size(), 3u) << "every message has its own id";
    EXPECT_EQ(first->id.size(), 36u);

    auto confirmed = w.confirm(a, first->id, a);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->delivery.text, "one");
    ASSERT_TRUE(confirmed->next);
    EXPECT_EQ(confirmed->next->text, "two");
    // confirm() has already made `next` the head when it returns, so the caller must send it;
    // nothing else will hand it out except a retry after a failure.
    EXPECT_EQ(w.queue(a)->head.id, confirmed->next->id);
    EXPECT_EQ(texts(w.queue(a)->waiting), std::vector<std::string>{"three"});

    auto second = w.confirm(a, confirmed->next->id, a);
    ASSERT_TRUE(second && second->next);
    auto last = w.confirm(a, second->next->id, a);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->delivery.text, "three");
    EXPECT_FALSE(last->next);
    // The queue goes with its last message, so it is looked up afresh after each change and never
    // kept as a pointer.
    EXPECT_EQ(w.queue(a), nullptr) << "nothing outstanding, no queue";
}

TEST(Workspace, AFailedHeadBlocksItsQueueUntilRetriedOrEdited) {
    Workspace w;
    const Address a = thread("ag", "t1");
    const auto head = send(w, a, "first");
    ASSERT_TRUE(head);
    EXPECT_FALSE(w.retry(a, head->id)) << "in flight: nothing to retry";

    // A failure is written straight into the queue. Its presence alone turns a head in flight into
    // one that can be retried or edited.
    w.queue(a)->failure = "Couldn't reach Velmora.";
    EXPECT_EQ(w.queue(a)->status(), "Retry");
    EXPECT_FALSE(send(w, a, "behind")) << "waits behind the failed head";
    EXPECT_EQ(w.queue(a)->status(), "Retry");
    // Copied, because the queue entry it comes from is cancelled further down.
    const std::string behind = w.queue(a)->waiting.at(0).id;

    // Editing takes the head out of the queue, so it needs both a failure and nothing waiting;
    // otherwise the later message would overtake it. Here "behind" has to be cancelled first.
    EXPECT_FALSE(w.edit_failed(a, head->id)) << "a message waits behind it";
    EXPECT_FALSE(w.cancel(a, head->id)) << "the head is never cancelled";
    // Only the head's id can be retried; a waiting message has not been sent yet.
    EXPECT_FALSE(w.retry(a, behind));
    ASSERT_NE(w.queue(a), nullptr);

    auto again = w.retry(a, head->id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, head->id) << "the same id on every attempt";
    EXPECT_EQ(again->text, "first");
    // Retrying clears the failure, which puts the head in flight again and brings the count back
    // into the status.
    EXPECT_FALSE(w.queue(a)->failure);
    EXPECT_EQ(w.queue(a)->status(), "1 queued");

    auto cancelled = w.cancel(a, behind);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->text, "behind");
    EXPECT_FALSE(w.cancel(a, behind)) << "already gone";

    EXPECT_FALSE(w.edit_failed(a, head->id)) << "in flight again";
    w.queue(a)->failure = "Velmora is busy. Try again.";
    auto edited = w.edit_failed(a, head->id);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->text, "first");
    // The edited head was the last message, so the queue is gone and the next submit() goes out at
    // once.
    EXPECT_EQ(w.queue(a), nullptr);
    EXPECT_TRUE(send(w, a, "first, mended")) << "a fresh start";
}

TEST(Workspace, CancelKeepsTheOrderOfTheOthersAndHandsBackPictures) {
    Workspace w;
    const Address a = thread("ag", "t1");
    ASSERT_TRUE(send(w, a, "head"));
    const auto pic = picture();
    for (const char* t : {"a", "b", "c"}) {
        Draft draft = text(t);
        // Only "b" carries a picture, so the draft handed back must be that very message with all
        // its content.
        if (std::string(t) == "b") draft.images.push_back(pic);
        EXPECT_FALSE(w.submit(a, std::move(draft)));
    }
    // Index 1 is the second waiting message: "head" is not in this list.
    const std::string b = w.queue(a)->waiting.at(1).id;
    auto draft = w.cancel(a, b);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->text, "b");
    ASSERT_EQ(draft->images.size(), 1u);
    EXPECT_EQ(draft->images[0], pic) << "the same picture, not a copy";
    EXPECT_EQ(texts(w.queue(a)->waiting), (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(w.cancel(thread("ag", "none"), b));
}

TEST(Workspace, ConfirmIgnoresAnswersThatDoNotFit) {
    struct Case {
        const char* name;
        Address from;
        bool right_id;
        Address to;
    };
    // Each row breaks one condition of a fitting answer: the id is the head's, `from` has a queue,
    // and `to` is either the same address or, for a new thread, a real thread of the same agent.
    const Case cases[] = {
        {"another delivery's id", thread("ag", "t1"), false, thread("ag", "t1")},
        {"one existing thread to another", thread("ag", "t1"), true, thread("ag", "t2")},
        {"another agent", fresh("ag", 1), true, thread("other", "t9")},
        {"no queue", thread("ag", "quiet"), true, thread("ag", "quiet")},
    };
    for (const auto& c : cases) {
        // A new workspace for each row, so that one wrongly accepted answer cannot upset the next.
        Workspace w;
        const auto head = send(w, thread("ag", "t1"), "one");
        ASSERT_TRUE(send(w, fresh("ag", 1), "new"));
        send(w, thread("ag", "t1"), "two");
        // With `right_id` the id is the real head of the queue at `from`, leaving only the address
        // wrong. Where there is no such queue it falls back to the head of t1, an id that exists
        // but belongs elsewhere.
        const std::string id =
            c.right_id ? w.queue(c.from) ? w.queue(c.from)->head.id : head->id : "not-the-head";
        EXPECT_FALSE(w.confirm(c.from, id, c.to)) << c.name;
        // A refused answer leaves everything as it was: both queues, the head of t1 and the
        // message behind it.
        EXPECT_EQ(w.queues.size(), 2u) << c.name;
        EXPECT_EQ(w.queue(thread("ag", "t1"))->head.id, head->id) << c.name;
        EXPECT_EQ(w.queue(thread("ag", "t1"))->waiting.size(), 1u) << c.name;
        EXPECT_NE(w.queue(fresh("ag", 1)), nullptr) << c.name;
        EXPECT_EQ(w.queue(thread("ag", "t2")), nullptr) << c.name;
    }
}

TEST(Workspace, ConfirmMovesANewThreadToTheRealOne) {
    Workspace w;
    // begin() also makes this the current address, which is why confirm() moves `current` further
    // down.
    const Address home = w.begin(fresh("ag", 0));
    ASSERT_EQ(home, fresh("ag", 1));
    const auto head = send(w, home, "hello");
    ASSERT_TRUE(head);
    send(w, home, "and more");
    w.queue(home)->failure = "Couldn't reach Velmora.";  // a failure text is dropped on confirm

    const Address real = thread("ag", "3k");
    auto confirmed = w.confirm(home, head->id, real);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->delivery.id, head->id);
    ASSERT_TRUE(confirmed->next);
    EXPECT_EQ(confirmed->next->text, "and more");
    EXPECT_EQ(w.current, real) << "the composer now writes to the real thread";
    EXPECT_EQ(w.queue(home), nullptr);
    // The rest of the queue now lies under the real thread, with "and more" as its head.
    ASSERT_NE(w.queue(real), nullptr);
    EXPECT_FALSE(w.queue(real)->failure);
    EXPECT_EQ(w.queue(real)->head.id, confirmed->next->id);
    EXPECT_EQ(w.fresh, 1u) << "the pane resets the fresh thread itself";
}

TEST(Workspace, ConfirmJoinsTheWaitingListsWhenTheThreadHasAQueue) {
    Workspace w;
    const Address three = fresh("ag", 3), real = thread("ag", "t1");
    ASSERT_TRUE(send(w, real, "real head"));
    send(w, real, "real waiting");
    const auto head = send(w, three, "new head");
    ASSERT_TRUE(head);
    send(w, three, "new 1");
    send(w, three, "new 2");

    auto confirmed = w.confirm(three, head->id, real);
    ASSERT_TRUE(confirmed);
    EXPECT_FALSE(confirmed->next) << "the thread's own head is still outstanding";
    EXPECT_EQ(w.queue(three), nullptr);
    EXPECT_EQ(w.queue(real)->head.text, "real head");
    // The new thread's waiting messages go ahead of those already waiting in the real thread, and
    // the head in flight stays in front of both. They are handed out one by one as that head and
    // its followers are confirmed.
    EXPECT_EQ(texts(w.queue(real)->waiting),
              (std::vector<std::string>{"new 1", "new 2", "real waiting"}));
}

TEST(Workspace, ConfirmMovesTheDraftOnlyWhereNothingIsInTheWay) {
    struct Case {
        const char* name;
        std::optional<Address> current;
        bool real_has_draft;
        const char* under_new;   // the draft left under the provisional address, or nullptr
        const char* under_real;  // the draft under the real thread afterwards
    };
    const Address two = fresh("ag", 2), real = thread("ag", "t1");
    // The draft moves only if the composer is not on the real thread and no draft is stored there.
    // In the second row the composer holds that thread's draft itself; in the third, moving would
    // overwrite "its own".
    const Case cases[] = {
        {"composer elsewhere", thread("ag", "other"), false, nullptr, "half-written"},
        {"composer on the real thread", real, false, "half-written", nullptr},
        {"the real thread has its own", std::nullopt, true, "half-written", "its own"},
    };
    for (const auto& c : cases) {
        Workspace w;
        const auto head = send(w, two, "sent");
        ASSERT_TRUE(head);
        w.drafts[two] = text("half-written");
        if (c.real_has_draft) w.drafts[real] = text("its own");
        w.current = c.current;
        ASSERT_TRUE(w.confirm(two, head->id, real)) << c.name;
        // Only a current address equal to the provisional one is moved, and no row has that.
        EXPECT_EQ(w.current, c.current) << c.name;
        // The pointer leads into the map's own string, so it is good only until `drafts` changes.
        auto draft_at = [&](const Address& a) -> const char* {
            auto found = w.drafts.find(a);
            return found == w.drafts.end() ? nullptr : found->second.text.c_str();
        };
        // EXPECT_STREQ takes null pointers: two nulls are equal, and null differs from any text.
        EXPECT_STREQ(draft_at(two), c.under_new) << c.name;
        EXPECT_STREQ(draft_at(real), c.under_real) << c.name;
    }
}

TEST(Workspace, SwitchKeepsEachConversationsDraft) {
    Workspace w;
    const Address one = thread("ag", "t1"), two = thread("ag", "t2");
    // switch_to() stores the given draft under the current address, then takes out and returns the
    // target's. With no current address there is nowhere to store it.
    EXPECT_TRUE(w.switch_to(one, text("dropped: nothing was bound")).empty());
    EXPECT_TRUE(w.drafts.empty());

    EXPECT_TRUE(w.switch_to(two, text("for one")).empty());
    EXPECT_EQ(w.switch_to(one, text("   ")).text, "for one") << "blanks are kept for two";
    EXPECT_EQ(w.drafts.at(two).text, "   ");
    EXPECT_FALSE(w.drafts.contains(one)) << "the current draft lives in the composer";

    // The draft is stored before the target's is taken out, so switching to the same conversation
    // gives it straight back.
    EXPECT_EQ(w.switch_to(one, text("same")).text, "same") << "switching to itself";
    EXPECT_TRUE(w.switch_to(two, Draft{}).text == "   ");
    EXPECT_FALSE(w.drafts.contains(one)) << "an empty draft is not stored";

    const auto pic = picture();
    // The composer is on `two` here, so the picture is stored there and `one` has nothing to
    // return.
    EXPECT_TRUE(w.switch_to(one, Draft{"", {pic}}).empty());
    const Draft with_picture = w.switch_to(two, Draft{});
    ASSERT_EQ(with_picture.images.size(), 1u) << "a picture alone is content";
    EXPECT_TRUE(with_picture.text.empty());
    EXPECT_EQ(with_picture.images[0], pic);

    // Bound to no conversation (a page without a composer): the draft waits under its own.
    EXPECT_TRUE(w.switch_to(std::nullopt, text("kept for two")).empty());
    EXPECT_FALSE(w.current);
    EXPECT_EQ(w.switch_to(two, Draft{}).text, "kept for two");
}

TEST(Workspace, QueueStatusTexts) {
    struct Case {
        std::size_t waiting;
        bool failed;
        const char* status;
    };
    // A failure outranks the count, so three waiting messages still say "Retry". Nothing waiting
    // and no failure means that the head alone is in flight.
    const Case cases[] = {
        {0, false, "Sending\u2026"}, {1, false, "1 queued"}, {12, false, "12 queued"},
        {0, true, "Retry"},          {3, true, "Retry"},
    };
    for (const auto& c : cases) {
        workspace::Queue q;
        // Only the number of waiting messages matters to status(), so empty deliveries will do.
        q.waiting.resize(c.waiting);
        if (c.failed) q.failure = "Couldn't reach Velmora.";
        EXPECT_EQ(q.status(), c.status) << c.waiting << " " << c.failed;
    }
}

}  // namespace
