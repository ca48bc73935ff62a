// Posting, replying, liking and reposting on the Bluesky page.
#include "api/white_space.h"
#include "main/velmora.h"
#include "request/ask.h"

namespace {

api::Json reference(const bluesky::Ref& ref) {
    return api::Json{{"uri", ref.uri}, {"cid", ref.cid}};
}

}  // namespace

// The shared path of posts, replies and toggles. `sent_from` is the input to empty once the
// service accepts; without one, no input and no reply target is touched.
void Velmora::bluesky_act(api::Json body, std::optional<ui::Entity<input::TextInput>> sent_from,
                          ui::Context<Velmora>& cx) {
    if (!client) return;
    bluesky.busy = true;
    bluesky.status.reset();
    cx.notify();
    ask(
        cx,
        [body = std::move(body)](const api::Client& c) {
            return c.post("ai.velmora.bluesky.act", body);
        },
        [sent_from = std::move(sent_from)](Velmora& pane, api::Result<api::Json> answer,
                                           ui::Context<Velmora>& pcx) {
            bluesky::Bluesky& state = pane.bluesky;
            // Cleared before the branches below, since each of them ends the action and a busy
            // page takes no further post.
            state.busy = false;
            // The typed text and the reply target survive a failure, so the user can send again.
            if (!answer) {
                pane.fail(std::move(answer).error(), pcx);
                pcx.notify();
                return;
            }
            const api::Json& reconnect = api::member(*answer, "reconnect");
            if (reconnect.is_string()) {
                // Only the notice shows now; the text and the reply target wait for it.
                state.feed = bluesky::Feed{.reconnect = reconnect.get<std::string>()};
                pcx.notify();
                return;
            }
            const api::Json& error = api::member(*answer, "error");
            // Only a boolean true counts as a refusal; an absent or differently typed "error" lets
            // the action pass as accepted.
            const bool refused = error.is_boolean() && error.get<bool>();
            const api::Json& message = api::member(*answer, "message");
            // The flag stored beside the message makes it show as an error or as plain news.
            if (message.is_string()) state.status.emplace(message.get<std::string>(), refused);
            if (!refused) {
                if (sent_from) {
                    sent_from->update(
                        pcx, [](input::TextInput& field, ui::Context<input::TextInput>& icx) {
                            field.empty(icx);
                        });
                    state.reply_to.reset();
                }
                ++state.generation;
                // The status is set aside while the shown tab is opened again and put back
                // afterwards, so that the service's message outlasts the reopening.
                auto kept = std::move(state.status);
                pane.bluesky_open(state.notifications, pcx);
                state.status = std::move(kept);
            }
            pcx.notify();
        });
}

void Velmora::bluesky_post(bool reply, ui::Context<Velmora>& cx) {
    const ui::Entity<input::TextInput> box = reply ? bluesky.reply : bluesky.composer;
    const std::string text = box.read(cx).text();
    // Stops a second post while one is under way, even when the call does not come from the
    // button.
    if (bluesky.busy) return;
    // The limit is 300 characters of the trimmed text: 300 may go, 301 leaves -1 and is not sent.
    // The body still carries the text as typed.
    if (api::trim_white(text).empty() || bluesky::remaining(text) < 0) return;
    api::Json body{{"action", "post"}, {"text", text}};
    if (reply) {
        if (!bluesky.reply_to) return;
        // A reply names two posts: the parent is the one answered, the root the one that began the
        // thread. They are the same when the answered post is itself the first.
        body["parent"] = reference(bluesky.reply_to->parent);
        body["root"] = reference(bluesky.reply_to->root);
    }
    bluesky_act(std::move(body), box, cx);
}

void Velmora::bluesky_toggle(const std::string& action, const std::string& uri,
                             const std::string& cid, ui::Context<Velmora>& cx) {
    // No input is passed, so a draft in either box stays as it is.
    bluesky_act(api::Json{{"action", action}, {"uri", uri}, {"cid", cid}}, std::nullopt, cx);
}

void Velmora::bluesky_reply(bluesky::ReplyTo target, ui::Window& window, ui::Context<Velmora>& cx) {
    // Must be built before `target` is moved into the state, since its handle cannot be relied on
    // afterwards.
    const std::string placeholder = "Reply to " + target.handle;
    bluesky.reply_to = std::move(target);
    bluesky.reply.update(cx, [&](input::TextInput& field, ui::Context<input::TextInput>&) {
        field.set_placeholder(placeholder);
    });
    bluesky.reply.read(cx).focus_handle.focus(window);
    cx.notify();
}
