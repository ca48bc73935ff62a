/*
 * Checks the app's entities, effects, globals, windows and notification responses without a real
 * event loop, through a TestAppContext made in each test. Most tests change a Field, whose setter
 * emits Changed and then notifies, and have handlers append lines to a log. Comparing whole logs
 * checks the order of delivery as well as its content. Effects raised inside an update are
 * expected only after the outermost update ends, so log lines written in an update's body come
 * first.
 */
#include "ui/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/div.h"
#include "ui/test_app_context.h"

namespace {

// Carries its own copy of the text, so a late handler still sees the value of its event: in the
// first test "changed a" arrives when the field already holds "b".
struct Changed {
    std::string text;
};

// A text field that emits Changed from its setter, like an input bound to a draft.
struct Field {
    std::string text;
    void set_text(std::string t, ui::Context<Field>& cx) {
        // An unchanged text raises neither event nor notification.
        if (t == text) return;
        text = std::move(t);
        // Uses the member, since t has been moved from. The event goes out before the
        // notification, an order the first test relies on.
        cx.emit(Changed{text});
        cx.notify();
    }
};

struct Log {
    std::vector<std::string> lines;
};

// Keeps the event link in sub so that a test can drop it alone; log points at the test's own
// vector.
struct Owner {
    ui::Entity<Field> field;
    std::vector<std::string>* log;
    ui::Subscription sub;
};

TEST(Effects, ArriveAfterTheOutermostUpdateInOrder) {
    ui::TestAppContext cx;
    std::vector<std::string> log;
    auto field = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    auto owner = cx.new_entity<Owner>([&](ui::Context<Owner>& c) {
        // The two links are held differently on purpose: the event subscription lives in the
        // owner, while the observation is detached and needs no holder.
        Owner o{field, &log, {}};
        o.sub = c.subscribe(
            field, [](Owner& self, ui::Entity<Field>, const Changed& e, ui::Context<Owner>&) {
                self.log->push_back("changed " + e.text);
            });
        c.observe(field, [](Owner& self, ui::Entity<Field>, ui::Context<Owner>&) {
             self.log->push_back("notified");
         }).detach();
        return o;
    });

    owner.update(cx, [&](Owner& o, ui::Context<Owner>& c) {
        // From inside an update of the owner: the field's setter emits, and the owner's own
        // handler must not run now (the owner is being updated).
        o.field.update(c, [](Field& f, ui::Context<Field>& fc) { f.set_text("a", fc); });
        log.push_back("update body ends");
        o.field.update(c, [](Field& f, ui::Context<Field>& fc) { f.set_text("b", fc); });
        c.defer([](Owner& self, ui::Context<Owner>&) { self.log->push_back("deferred"); });
    });
    // Two set_text calls raise two events but a single "notified": the second notification merges
    // with the one still waiting, which keeps its place between the events. The deferred call was
    // queued last and runs last.
    const std::vector<std::string> expected = {"update body ends", "changed a", "notified",
                                               "changed b", "deferred"};
    EXPECT_EQ(log, expected);

    // Same text: no event; dropping the subscription ends the link, the detached one stays.
    log.clear();
    // Assigning an empty subscription lets go of the old one, so the next change reaches only the
    // observer.
    owner.update(cx, [](Owner& o, ui::Context<Owner>&) { o.sub = ui::Subscription(); });
    field.update(cx, [](Field& f, ui::Context<Field>& fc) { f.set_text("c", fc); });
    EXPECT_EQ(log, std::vector<std::string>{"notified"});
}

TEST(Effects, HandlersThatEmitAgainRunInTheSameFlush) {
    ui::TestAppContext cx;
    std::vector<std::string> log;
    auto a = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    auto b = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    struct Relay {
        ui::Entity<Field> to;
    };
    // First hop of a chain: a change in a makes the relay set b from within its handler, so b's
    // event is raised while effects are already being delivered.
    auto relay = cx.new_entity<Relay>([&](ui::Context<Relay>& c) {
        c.subscribe(a, [](Relay& r, ui::Entity<Field>, const Changed& e, ui::Context<Relay>& rc) {
             r.to.update(rc,
                         [&](Field& f, ui::Context<Field>& fc) { f.set_text(e.text + "!", fc); });
         }).detach();
        return Relay{b};
    });
    auto watcher = cx.new_entity<Log>([&](ui::Context<Log>& c) {
        c.subscribe(b, [](Log& l, ui::Entity<Field>, const Changed& e, ui::Context<Log>&) {
             l.lines.push_back(e.text);
         }).detach();
        return Log{};
    });
    // Both hops must be over when this update returns, as nothing else is run before the checks:
    // "x" in a becomes "x!" in b and then a line in the watcher.
    a.update(cx, [](Field& f, ui::Context<Field>& fc) { f.set_text("x", fc); });
    EXPECT_EQ(watcher.read(cx).lines, std::vector<std::string>{"x!"});
    EXPECT_EQ(b.read(cx).text, "x!");
    (void)relay;
}

TEST(Entities, NestedUpdateOfTheSameEntityIsReportedAndSkipped) {
    ui::TestAppContext cx;
    auto field = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{"x"}; });
    bool inner_ran = false;
    // The refusal is reported on standard error, so the capture has to start before the update and
    // end after it.
    testing::internal::CaptureStderr();
    field.update(cx, [&](Field&, ui::Context<Field>& c) {
        int got = field.update(c, [&](Field&, ui::Context<Field>&) {
            inner_ran = true;
            return 7;
        });
        // The skipped callback would have returned 7; the caller gets a default int instead.
        EXPECT_EQ(got, 0);
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(inner_ran);
    EXPECT_NE(err.find("while its own update was running"), std::string::npos) << err;
}

TEST(Entities, HandlesAreIdentitiesAndWeakOnesFailOnceGone) {
    ui::TestAppContext cx;
    auto a = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{"a"}; });
    // Holds the same text as a, so the comparisons below show that handles compare by entity and
    // not by content.
    auto b = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{"a"}; });
    auto a2 = a;
    EXPECT_TRUE(a == a2);
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.id(), b.id());
    // Doesn't keep the entity alive. Each block below moves one strong handle into a local that
    // ends at once, so the entity goes with the second.
    ui::WeakEntity<Field> weak = a.downgrade();
    ASSERT_TRUE(weak.upgrade());
    EXPECT_EQ(weak.upgrade()->id(), a.id());
    { auto drop = std::move(a); }
    EXPECT_TRUE(weak.upgrade());  // a2 still holds it
    { auto drop = std::move(a2); }
    EXPECT_FALSE(weak.upgrade());
    // On an entity that is gone, the update reports failure instead of running the callback.
    EXPECT_FALSE(weak.update(cx, [](Field&, ui::Context<Field>&) {}));
}

TEST(Entities, ListenersReachTheEntityWeakly) {
    ui::TestAppContext cx;
    struct Counter {
        int clicks = 0;
    };
    auto counter = cx.new_entity<Counter>([](ui::Context<Counter>&) { return Counter{}; });
    // The listener is made inside an update but called after it has ended, so it has to find the
    // counter again at each click.
    ui::Handler<ui::ClickEvent> handler = counter.update(cx, [](Counter&, ui::Context<Counter>& c) {
        return c.listener([](Counter& self, const ui::ClickEvent&, ui::Window&,
                             ui::Context<Counter>&) { ++self.clicks; });
    });
    // Built directly, because the handler's signature asks for a window; the listener doesn't use
    // it.
    ui::Window window(cx, 1, {}, true);
    handler({}, window, cx);
    handler({}, window, cx);
    EXPECT_EQ(counter.read(cx).clicks, 2);
}

struct Theme {
    std::string name;
};

TEST(Globals, SetReadReplaceAndObserve) {
    ui::TestAppContext cx;
    // A global that was not set yet reads as null here, and it can be observed before it exists.
    EXPECT_EQ(cx.try_global<Theme>(), nullptr);
    std::vector<std::string> seen;
    auto sub =
        cx.observe_global<Theme>([&](ui::App& app) { seen.push_back(app.global<Theme>().name); });
    cx.set_global(Theme{"light"});
    EXPECT_EQ(cx.global<Theme>().name, "light");
    cx.set_global(Theme{"dark"});
    // Changing the value in place tells observers just as replacing it does.
    cx.update_global<Theme>([](Theme& t, ui::App&) { t.name += "!"; });
    // One entry for each of the three changes, none merged, since each was made outside an update.
    EXPECT_EQ(seen, (std::vector<std::string>{"light", "dark", "dark!"}));
    // With the subscription dropped, the last change must leave the count at three.
    sub = ui::Subscription();
    cx.set_global(Theme{"other"});
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(cx.has_global<Theme>());
}

}  // namespace

namespace {

TEST(Effects, SubscriptionsInAWindowStopWhenTheWindowGoes) {
    ui::TestAppContext cx;
    auto field = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    // Has a render method because it serves as the window's root view; what it draws doesn't
    // matter.
    struct Seen {
        std::vector<std::string> lines;
        ui::AnyElement render(ui::Window&, ui::Context<Seen>&) { return ui::div(); }
    };
    ui::Window* window = nullptr;
    auto seen = cx.new_entity<Seen>([](ui::Context<Seen>&) { return Seen{}; });
    // The qualified name calls App's own open_window, whatever the test context declares under
    // that name.
    window = cx.App::open_window(ui::WindowOptions{}, [&](ui::Window&, ui::App&) {
                   return seen;
               }).window;
    // This link depends on the window as well. The test keeps its handle to seen to the end, so
    // when the second event goes unheard it is the window's closing that stopped it, not the
    // entity's end.
    seen.update(cx, [&](Seen&, ui::Context<Seen>& c) {
        c.subscribe_in(
             field, *window,
             [](Seen& s, ui::Entity<Field>, const Changed& e, ui::Window& w, ui::Context<Seen>&) {
                 s.lines.push_back(e.text + " in " + std::to_string(w.id()));
             })
            .detach();
    });
    field.update(cx, [](Field& f, ui::Context<Field>& fc) { f.set_text("a", fc); });
    EXPECT_EQ(seen.read(cx).lines,
              std::vector<std::string>{"a in " + std::to_string(window->id())});
    window->close();
    // Lets work queued by the closing run before the field changes again.
    cx.run_until_parked();
    field.update(cx, [](Field& f, ui::Context<Field>& fc) { f.set_text("b", fc); });
    EXPECT_EQ(seen.read(cx).lines.size(), 1u);
}

}  // namespace

TEST(Notifications, ResponsesReachTheOneHandlerWhileTheAppRuns) {
    ui::TestAppContext cx;
    cx.deliver_notification_response({"early", std::nullopt});  // no handler yet: dropped
    std::vector<std::string> heard;
    // Makes a handler that logs under the given name, with "-" for a response without an action.
    // Only the pointer is captured, which is enough for the string literals passed here.
    const auto record = [&](const char* who) {
        return [&heard, who](const ui::NotificationResponse& r, ui::App&) {
            heard.push_back(std::string(who) + " " + r.identifier + " " + r.action.value_or("-"));
        };
    };
    cx.on_notification_response(record("first"));
    cx.deliver_notification_response({"p:1", "deny"});
    cx.deliver_notification_response({"p:2", std::nullopt});
    // Replaces the first handler rather than joining it: "p:3" is logged once, by the second.
    cx.on_notification_response(record("second"));
    cx.deliver_notification_response({"p:3", "allow"});
    // Delivered inside an update: the handler runs once the update is over.
    cx.new_entity<Field>([&](ui::Context<Field>& fcx) {
        // Sent while the entity is still being built, so "built" must come before the line for
        // "p:4".
        static_cast<ui::App&>(fcx).deliver_notification_response({"p:4", std::nullopt});
        heard.push_back("built");
        return Field{};
    });
    cx.quit();
    // Comes after quit(), so "p:5" must not appear in the log, even once pending work has run.
    cx.deliver_notification_response({"p:5", "allow"});
    cx.run_until_parked();
    const std::vector<std::string> expected = {"first p:1 deny", "first p:2 -", "second p:3 allow",
                                               "built", "second p:4 -"};
    EXPECT_EQ(heard, expected);
}
