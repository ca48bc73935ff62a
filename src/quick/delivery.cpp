/*
 * Carries one message from the panel's input to the client and brings the answer back. send checks
 * that the pane still matches the panel's target, lets Delivery::begin claim the send and issue a
 * key, and runs the request on a background executor. A second task awaits the result and hands it
 * to answered, which checks the pane again, since it may have changed meanwhile, and then records
 * a failure or finishes.
 */
#include <utility>

#include "main/velmora.h"
#include "quick/quick.h"

namespace quick {

namespace {

std::string failure_text(const api::Failure& failure) {
    if (failure.is<api::Offline>()) return "Can\u2019t reach Velmora. Check your connection.";
    if (failure.is<api::Unauthorized>()) return "Sign in to Velmora again.";
    return "Velmora couldn\u2019t confirm your message. Try again.";
}

}  // namespace

void QuickAsk::send(ui::Context<QuickAsk>& cx) {
    const std::optional<ui::Entity<Velmora>> pane = target.pane.upgrade();
    if (!pane) return;
    const Velmora& p = pane->read(cx);
    if (p.suspended || p.stamp != target.generation || p.agent != target.agent || !p.client) return;
    // A copy, so the background request does not depend on the pane, which may drop its client
    // while the request runs.
    const api::Client client = *p.client;
    std::string text = input.read(cx).text();
    // On success this has already switched the state to Sending, so a second submit gets no key
    // and returns below.
    std::optional<std::string> key = delivery.begin(text);
    if (!key) return;
    cx.notify();
    // This lambda copies text and key; the task below then moves the originals, so the two must
    // stay in this order.
    auto sent = cx.background_executor().spawn(
        [client, agent = target.agent, text, key = *key, pacing = pacing] {
            return client.send(agent, std::nullopt, text, {}, key, pacing);
        });
    cx.spawn([sent = std::move(sent), text = std::move(text), key = std::move(*key)](
                 ui::WeakEntity<QuickAsk> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          api::Result<api::Started> answer = co_await sent;
          self.update(app, [&](QuickAsk& q, ui::Context<QuickAsk>& qcx) {
              q.answered(std::move(text), std::move(key), std::move(answer), qcx);
          });
      }).detach();
}

void QuickAsk::answered(std::string text, std::string key, api::Result<api::Started> answer,
                        ui::Context<QuickAsk>& cx) {
    const std::optional<ui::Entity<Velmora>> pane = target.pane.upgrade();
    if (!pane) return;
    {
        const Velmora& p = pane->read(cx);
        // The account stamp moved on or the client went away, so the answer no longer concerns
        // this pane and the panel goes.
        if (p.stamp != target.generation || !p.client) return discard(cx);
    }
    if (!answer) {
        // Text and key are kept together so that resending the same text reuses the key.
        delivery.now =
            Delivery::Failed{std::move(text), std::move(key), failure_text(answer.error())};
        cx.notify();
        return;
    }
    // The reload is skipped if the pane has since switched to another agent.
    if (pane->read(cx).agent == target.agent) {
        pane->update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) { p.load_threads(false, pcx); });
    }
    delivery.now = Delivery::Idle{};
    // A text changed while it was on its way stays in the panel.
    if (input.read(cx).text() == text) discard(cx);
    cx.notify();
}

}  // namespace quick
