// Answering approvals, from a card or from a system notification.
#include <algorithm>

#include "main/velmora.h"
#include "ui/window.h"

namespace {

constexpr const char* kUnconfirmed = "Couldn’t confirm your answer. Try again.";

const api::Approval* find_approval(const std::vector<api::Approval>& approvals,
                                   std::string_view uri) {
    auto found = std::find_if(approvals.begin(), approvals.end(),
                              [&](const api::Approval& approval) { return approval.uri == uri; });
    return found == approvals.end() ? nullptr : &*found;
}

// What the card says when an answer did not go through.
std::string answer_failure(const api::Failure& failure) {
    if (const api::Refused* refused = failure.find<api::Refused>();
        refused && refused->status < 500 && !refused->message.empty()) {
        return api::sentence(refused->message);
    }
    return kUnconfirmed;
}

}  // namespace

void Velmora::answer(const api::Approval& approval, bool allowed, bool always,
                     ui::Context<Velmora>& cx) {
    if (!client) return;
    if (host) {
        static_cast<ui::App&>(cx).defer([host = *host, approval, allowed, always](ui::App& app) {
            host.update(app, [&](Velmora& primary, ui::Context<Velmora>& hcx) {
                primary.answer(approval, allowed, always, hcx);
            });
        });
        return;
    }
    if (!find_approval(inbox.approvals, approval.uri)) return;
    if (auto under_way = inbox.answers.find(approval.uri);
        under_way != inbox.answers.end() &&
        std::holds_alternative<inbox::Pending>(under_way->second)) {
        return;  // a second click while the first answer is on its way
    }
    inbox.answers[approval.uri] = inbox::Pending{};
    sync_inbox(cx);
    cx.notify();
    ask(
        cx,
        [agent = approval.agent, uri = approval.uri, allowed, always](const api::Client& c) {
            return c.answer(agent, uri, allowed, always);
        },
        [uri = approval.uri](Velmora& pane, api::Result<void> result, ui::Context<Velmora>& pcx) {
            pane.inbox.answers.erase(uri);
            if (result) {
                std::erase_if(pane.inbox.approvals,
                              [&](const api::Approval& approval) { return approval.uri == uri; });
                // The refresh that follows sees an unchanged list and would leave the answered
                // approval's notification showing: it goes now.
                if (pane.inbox.notified && pane.inbox.notified->erase(uri))
                    pcx.withdraw_notification(pane.inbox.prefix + uri);
                pane.messenger_changed(pcx);
            } else if (result.error().is<api::Unauthorized>()) {
                pane.fail(std::move(result).error(), pcx);
            } else {
                if (result.error().is<api::Offline>()) pane.offline = true;
                if (find_approval(pane.inbox.approvals, uri))
                    pane.inbox.answers[uri] = inbox::Failed{answer_failure(result.error())};
            }
            pane.sync_inbox(pcx);
            pane.refresh_approvals(pcx);
            pcx.notify();
        });
}

void Velmora::notification_response(const ui::NotificationResponse& response, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    // Only this pane's notifications of approvals it still lists: an older prefix means the
    // notification was posted before the pane was parked or signed out.
    if (!response.identifier.starts_with(inbox.prefix)) return;
    const api::Approval* found = find_approval(
        inbox.approvals, std::string_view(response.identifier).substr(inbox.prefix.size()));
    if (!found) return;
    const api::Approval approval = *found;
    if (response.action == "always") return answer(approval, true, true, cx);
    if (response.action == "allow") return answer(approval, true, false, cx);
    if (response.action == "deny") return answer(approval, false, false, cx);
    window.activate();
    open_in(approval.agent, approval.thread, cx);
}
