#include <algorithm>

#include "desktop/desktop.h"
#include "main/velmora.h"
#include "preferences/preferences.h"

namespace {

constexpr const char* kSignInRanOut = "Your sign-in ran out. Sign in again.";

// The messages that were on their way when the sign-in ran out will not be answered any more:
// each queue's head shows as failed, so that it can be sent again after the next sign-in.
workspace::Workspace handed_over(workspace::Workspace kept) {
    const std::string reason = api::send_failure(api::Failure(api::Unauthorized{}));
    for (auto& [address, queue] : kept.queues) {
        if (!queue.failure) queue.failure = reason;
    }
    return kept;
}

}  // namespace

void Velmora::fail(api::Failure failure, ui::Context<Velmora>& cx) {
    if (failure.is<api::Offline>()) {
        offline = true;
        cx.notify();
        return;
    }
    const auto* unauthorized = failure.find<api::Unauthorized>();
    const Desktop* root = desktop(cx);
    if (!unauthorized || (root && root->from_environment())) {
        notice = failure.full_text();
        cx.notify();
        return;
    }
    // Only the pane's own client's expiry signs it out: an answer to a client it has already
    // replaced must not end a newer sign-in.
    if (!client || !unauthorized->client || *unauthorized->client != client->id()) return;
    end_session(true, cx);
    sign_in = {SignIn::Message{kSignInRanOut}};
    cx.notify();
}

void Velmora::sign_out(ui::Context<Velmora>& cx) { end_session(false, cx); }

void Velmora::end_session(bool keep_workspace, ui::Context<Velmora>& cx) {
    voice.stop();
    inbox.approvals.clear();
    inbox.watch.reset();
    if (host) {
        static_cast<ui::App&>(cx).defer([host = *host, keep_workspace](ui::App& app) {
            host.update(app, [&](Velmora& primary, ui::Context<Velmora>& hcx) {
                primary.end_session(keep_workspace, hcx);
            });
        });
        return;
    }
    if (client) {
        AccountAction::SignedOut out{client->login(), std::nullopt};
        if (keep_workspace) {
            // What the composer holds is the draft of the conversation it is bound to.
            workspace::Draft draft{composer.read(cx).text(), attachments};
            if (workspace.current && !draft.empty())
                workspace.drafts.insert_or_assign(*workspace.current, std::move(draft));
            out.kept = handed_over(std::move(workspace));
        }
        cx.emit(AccountAction{std::move(out)});
    }
    signed_in = false;
    peer.reset();
    split_open = false;
    ++stamp;
    ++history_generation;
    ++list_generation;

    workspace = workspace::Workspace{};
    attachments.clear();
    composer.update(
        cx, [](input::TextInput& input, ui::Context<input::TextInput>& icx) { input.forget(icx); });
    // A rebuilt input tells nobody of its change: its flags follow it here.
    composer_has_text = false;
    composer_empty = true;
    turns_cache.clear();
    threads_cache.clear();
    early_agent.reset();
    launch.reset();
    prefetch_task.reset();
    messenger.reset();
    cx.background_executor().spawn([] { preferences::set("launch", nullptr); }).detach();

    agent.reset();
    labels.clear();
    handles.clear();
    activity.clear();
    account_handle.clear();
    home.reset();
    routines.reset();
    memory.reset();

    bluesky.feed.reset();
    bluesky.reply_to.reset();
    bluesky.status.reset();
    bluesky.pictures.clear(client, cx);
    for (const auto& box : {bluesky.composer, bluesky.reply}) {
        box.update(cx, [](input::TextInput& field, ui::Context<input::TextInput>& icx) {
            field.empty(icx);
        });
    }

    waiting.reset();
    picker.reset();
    modes.clear();
    palette.reset();
    account_menu = false;
    menu.reset();
    notice.reset();

    inbox.answers.clear();
    dismiss_approvals(cx);
    if (!suspended && cx.has_global<markdown::Selection>()) {
        cx.update_global<markdown::Selection>(
            [](markdown::Selection& selection, ui::App&) { selection.clear(); });
    }
    page = View::Threads;

    client.reset();
    following = {};
    follow_task.reset();
    agents.clear();
    threads.clear();
    turns.clear();
    kiln = kiln::Kiln{};
    thread.reset();

    sign_in = {SignIn::Idle{}};
    find.reset();
    offline = false;
    connecting = false;

    log = chat::Log{};
    parsed.clear();
    open_folds.clear();
    open_outputs.clear();
    expanded.clear();
    cx.notify();
}

void Velmora::restore_workspace(workspace::Workspace kept, ui::Context<Velmora>& cx) {
    // What the pane wrote since it signed in stays; the rest comes back.
    for (auto& [address, draft] : kept.drafts)
        workspace.drafts.try_emplace(address, std::move(draft));
    for (auto& [address, queue] : kept.queues)
        workspace.queues.try_emplace(address, std::move(queue));
    for (auto& [address, offset] : kept.offsets) workspace.offsets.try_emplace(address, offset);
    for (auto& [agent_id, rkey] : kept.remembered) workspace.remembered.try_emplace(agent_id, rkey);
    workspace.counter = std::max(workspace.counter, kept.counter);
    // The composer is bound anew on the next frame and takes the draft of where it is.
    cx.notify();
}
