/*
 * Signs an account in and loads its session. start_sign_in runs device_sign_in, which opens the
 * link, polls until the attempt ends and, on success, stores the client and calls load_session.
 * That starts session_loop, along with early fetches for the remembered thread. Requests run on
 * the background executor, and their results reach the pane through WeakEntity updates. The pane's
 * stamp, captured when loading starts, lets a late answer for an earlier sign-in be recognised and
 * dropped.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "main/velmora.h"
#include "preferences/preferences.h"
#include "request/items.h"

using namespace std::chrono_literals;

namespace {

// The wait doubles from the first value up to the longest: 1, 2, 4, 8, 16, then 30 seconds for
// each further retry.
constexpr auto kFirstRetry = 1s;
constexpr auto kLongestRetry = 30s;
constexpr auto kPollEvery = 2s;
constexpr auto kLinkLifetime = 600s;  // when the service gives no expiry
// One year, 31,536,000 seconds. Longer expiries are refused before they are converted to a
// ui::Duration.
constexpr double kLongestExpiry = 86400.0 * 365;

constexpr const char* kTimedOut = "That link timed out. Sign in again when you're ready.";

// The remembered (agent, thread) of this account in the "launch" setting. An account without a
// did takes the first entry, whatever its key.
std::optional<ThreadKey> remembered_launch(const std::string& did) {
    const std::optional<api::Json> launch = preferences::get("launch");
    if (!launch || !launch->is_object() || launch->empty()) return std::nullopt;
    // The lookup by did keeps one account from opening another's thread. For example, {"a":
    // {"agent": "x", "thread": "y"}} gives (x, y) for did "a" and nothing for did "b". Any entry
    // of another shape also gives nothing.
    auto entry = did.empty() ? launch->begin() : launch->find(did);
    if (entry == launch->end() || !entry->is_object()) return std::nullopt;
    auto agent = entry->find("agent");
    auto thread = entry->find("thread");
    if (agent == entry->end() || thread == entry->end() || !agent->is_string() ||
        !thread->is_string()) {
        return std::nullopt;
    }
    return ThreadKey{agent->get<std::string>(), thread->get<std::string>()};
}

// An expiry that is not a usable number of seconds counts as none.
ui::Duration link_lifetime(const std::optional<double>& expires_in) {
    // 900 gives 900 seconds; -1, NaN or a missing value gives the default 600. Zero is accepted
    // and makes a deadline that has already come, so device_sign_in reports a timeout without
    // polling.
    if (!expires_in || !std::isfinite(*expires_in) || *expires_in < 0 ||
        *expires_in > kLongestExpiry) {
        return kLinkLifetime;
    }
    return std::chrono::duration_cast<ui::Duration>(std::chrono::duration<double>(*expires_in));
}

// Fetches the session until it arrives, retrying while the service is unreachable. It ends by
// itself once the pane is gone, signed out or without a client.
ui::Task<void> session_loop(ui::WeakEntity<Velmora> self, ui::AsyncApp app, api::Client client,
                            std::uint64_t stamp) {
    ui::Duration wait = kFirstRetry;
    for (;;) {
        // The task is made apart from the co_await: the compiler mishandles temporaries there.
        auto asked = app.background_executor().spawn([client] { return client.session(); });
        api::Result<api::Session> outcome = co_await asked;
        // Read before the error is moved into fail below. Only this kind of failure is retried;
        // any other ends the loop.
        const bool offline = !outcome && outcome.error().is<api::Offline>();
        bool again = false;
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
            // A changed stamp means the pane has moved on to another sign-in. Returning here
            // leaves again false, so the loop ends without touching the pane.
            if (pane.stamp != stamp) return;
            if (!outcome) {
                pane.connecting = offline;
                again = offline;
                pane.fail(std::move(outcome).error(), cx);
            } else {
                cx.emit(AccountAction{AccountAction::SignedIn{std::move(*outcome)}});
            }
        });
        if (!again) co_return;
        co_await app.timer(wait);
        wait = std::min<ui::Duration>(wait * 2, kLongestRetry);
        // The account may have changed during the wait, so it is checked again before another
        // request is sent. If the update never runs, still stays false and the loop ends.
        bool still = false;
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
            still = pane.stamp == stamp && pane.client.has_value();
        });
        if (!still) co_return;
    }
}

// The device sign-in: the link opened in the browser, then a poll every 2 s until the attempt
// ends or its link runs out.
ui::Task<void> device_sign_in(ui::WeakEntity<Velmora> self, ui::AsyncApp app, std::string base) {
    // Used for every step but success, which has to change the client in the same update.
    const auto set = [&](SignIn state) {
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
            pane.sign_in = std::move(state);
            cx.notify();
        });
    };
    auto starting = app.background_executor().spawn([base] { return api::login_start(base); });
    api::Result<api::LoginStart> started = co_await starting;
    if (!started) {
        set({SignIn::Message{started.error().full_text()}});
        co_return;
    }
    const api::LoginStart start = std::move(*started);
    (void)app.open_url(start.url);
    set({SignIn::Waiting{start}});
    // Counted from when the service answered, not from the click, so the time spent on the first
    // request does not shorten the link's life.
    const ui::TimePoint deadline = app.now() + link_lifetime(start.expires_in);
    for (;;) {
        // Checked before each wait, so the last poll can fall after the deadline. With a lifetime
        // of 5 seconds and instant answers, polls run at 2, 4 and 6 seconds, and then the loop
        // stops.
        if (app.now() >= deadline) break;
        co_await app.timer(kPollEvery);
        auto polling =
            app.background_executor().spawn([base, start] { return api::login_poll(base, start); });
        api::Result<api::LoginPoll> polled = co_await polling;
        if (!polled) {
            set({SignIn::Message{polled.error().full_text()}});
            co_return;
        }
        if (std::holds_alternative<api::LoginPoll::Pending>(polled->outcome)) continue;
        // Leaves by the same way as the deadline, so both end with the timed-out message.
        if (std::holds_alternative<api::LoginPoll::Expired>(polled->outcome)) break;
        if (const auto* denied = std::get_if<api::LoginPoll::Denied>(&polled->outcome)) {
            set({SignIn::Message{denied->message}});
            co_return;
        }
        api::Login login = std::get<api::LoginPoll::Done>(polled->outcome).login;
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
            pane.sign_in = {SignIn::Idle{}};
            // The client must be in place before load_session, which returns at once without one.
            pane.client.emplace(std::move(login));
            pane.load_session(cx);
            cx.notify();
        });
        co_return;
    }
    set({SignIn::Message{kTimedOut}});
}

}  // namespace

// Starts up to three independent jobs: the session itself, and the thread list and history of the
// remembered thread. The early two only fill caches, so their failures are ignored and the session
// never waits for them.
void Velmora::load_session(ui::Context<Velmora>& cx) {
    if (!client) return;
    const std::uint64_t asked = stamp;
    connecting = true;
    notice.reset();
    early_agent.reset();

    if (auto key = remembered_launch(client->login().did)) {
        auto threads_task = cx.background_executor().spawn(
            [c = *client, agent = key->first] { return c.threads(agent); });
        cx.spawn([task = std::move(threads_task), key = *key, asked](
                     ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
              auto list = co_await task;
              if (!list) co_return;
              self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
                  // A list that arrives after the session has signed the pane in is dropped,
                  // whereas the history below is still accepted then.
                  if (pane.stamp != asked || pane.signed_in) return;
                  pane.threads_cache[key.first] = std::move(*list);
                  pane.early_agent = key.first;
              });
          }).detach();
        auto items_task = cx.background_executor().spawn(
            [c = *client, key = *key] { return request::thread_items(c, key.first, key.second); });
        cx.spawn([task = std::move(items_task), key = *key, asked](
                     ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
              auto history = co_await task;
              if (!history) co_return;
              self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
                  if (pane.stamp != asked) return;
                  // try_emplace keeps turns already cached under this key, so the early fetch
                  // cannot replace them.
                  pane.turns_cache.try_emplace(key, std::move(history->items));
              });
          }).detach();
    }

    cx.notify();
    cx.spawn([client = *client, asked](ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
          return session_loop(std::move(self), std::move(app), client, asked);
      }).detach();
}

void Velmora::start_sign_in(ui::Context<Velmora>& cx) {
    if (client) return;
    // An attempt in Starting or Waiting is left alone, so a second click cannot open a second
    // link.
    if (!std::holds_alternative<SignIn::Idle>(sign_in.now) &&
        !std::holds_alternative<SignIn::Message>(sign_in.now)) {
        return;
    }
    // Set before the task is spawned, so the check above already holds for the next call.
    sign_in = {SignIn::Starting{}};
    cx.notify();
    follow_task = cx.spawn([base = base_url](ui::WeakEntity<Velmora> self, ui::AsyncApp app) {
        return device_sign_in(std::move(self), std::move(app), base);
    });
}
