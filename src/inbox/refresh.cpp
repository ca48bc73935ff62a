// Refreshing the pane's approvals list.
#include "api/each.h"
#include "main/velmora.h"
#include "platform/log.h"

// Fetches the approvals of every agent and applies them to the pane. A pane with a host passes the
// call on, so the list, the notifications and the generation are handled by the host.
void Velmora::refresh_approvals(ui::Context<Velmora>& cx) {
    if (suspended) return;
    if (host) {
        // The host handle is copied into the closure, which therefore needs nothing from this pane
        // when the deferred call runs.
        static_cast<ui::App&>(cx).defer([host = *host](ui::App& app) {
            host.update(app, [](Velmora& primary, ui::Context<Velmora>& hcx) {
                primary.refresh_approvals(hcx);
            });
        });
        return;
    }
    // Counted up before the client check, so that a reply still on its way is dropped even when no
    // new request can start.
    const std::uint64_t generation = ++inbox.generation;
    if (!client) return;
    ask(
        cx,
        [ids = agents](const api::Client& c) -> api::Result<std::vector<api::Approval>> {
            auto each = api::each(ids, [&](const std::string& id) { return c.approvals(id); });
            std::vector<api::Approval> all;
            for (auto& list : each) {
                // One failing agent fails the whole refresh. A partial list would look as if that
                // agent's approvals were gone, and their notifications would be withdrawn.
                if (!list) return api::unexpected(std::move(list).error());
                for (auto& approval : *list) all.push_back(std::move(approval));
            }
            return all;
        },
        [generation](Velmora& pane, api::Result<std::vector<api::Approval>> result,
                     ui::Context<Velmora>& pcx) {
            // Of overlapping refreshes just the newest may apply: if 4 and 5 are under way, the
            // reply to 4 is ignored whenever it comes.
            if (pane.inbox.generation != generation) return;
            if (!result) {
                if (result.error().is<api::Unauthorized>() || result.error().is<api::Offline>()) {
                    return pane.fail(std::move(result).error(), pcx);
                }
                // Other errors are logged and the old list stays on screen until a later refresh
                // succeeds.
                platform::log_problem("velmora-desktop: approvals: ", result.error().full_text());
                return;
            }
            // An unchanged list needs no work, except when the offline flag has to be cleared or
            // when `notified` is still unset and must get its first value.
            if (!pane.offline && pane.inbox.notified && *result == pane.inbox.approvals) return;
            pane.offline = false;
            std::set<std::string> uris;
            for (const auto& approval : *result) uris.insert(approval.uri);
            // Approvals already waiting at the first refresh were there before the person
            // could see them arrive: only later newcomers are announced.
            if (pane.inbox.notified) {
                // A reference into `notified`, so both loops must finish before the new set is
                // moved in below.
                const std::set<std::string>& known = *pane.inbox.notified;
                for (const auto& approval : *result)
                    if (!known.count(approval.uri)) pane.notify_approval(approval, pcx);
                for (const auto& uri : known)
                    if (!uris.count(uri)) pcx.withdraw_notification(pane.inbox.prefix + uri);
            }
            // A failure text goes once its approval is no longer waiting; Pending entries are left
            // alone.
            std::erase_if(pane.inbox.answers, [&](const auto& entry) {
                return std::holds_alternative<inbox::Failed>(entry.second) &&
                       !uris.count(entry.first);
            });
            pane.inbox.notified = std::move(uris);
            pane.inbox.approvals = std::move(*result);
            pane.sync_inbox(pcx);
            pcx.notify();
        });
}

void Velmora::notify_approval(const api::Approval& approval, ui::Context<Velmora>& cx) {
    platform::Notification notification{inbox.prefix + approval.uri,
                                        approval.question,
                                        approval.sub,
                                        {{"allow", "Allow"}, {"deny", "Deny"}}};
    if (approval.always_label) notification.actions.push_back({"always", "Always allow"});
    cx.post_notification(notification);
}

// Leaves `notified` unset, so the next refresh counts as a first one and announces nothing. The
// withdrawals need the old prefix and so come before the new one is drawn.
void Velmora::dismiss_approvals(ui::Context<Velmora>& cx) {
    if (auto notified = std::exchange(inbox.notified, std::nullopt)) {
        for (const auto& uri : *notified) cx.withdraw_notification(inbox.prefix + uri);
    }
    // Responses to anything posted under the old prefix no longer match.
    inbox.prefix = inbox::new_prefix();
}

// Copies one way, from this pane to its peer, and does not call sync_inbox there, so the two
// cannot keep updating each other. The notification set, prefix and generation stay separate.
void Velmora::sync_inbox(ui::Context<Velmora>& cx) {
    if (!peer) return;
    peer->update(cx, [&](Velmora& other, ui::Context<Velmora>& pcx) {
        other.inbox.approvals = inbox.approvals;
        other.inbox.answers = inbox.answers;
        other.activity = activity;
        pcx.notify();
    });
}
