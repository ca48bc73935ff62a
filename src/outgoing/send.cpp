// Sending what the composer holds through the conversation's outgoing queue, and delivering one
// queued message to the service.
#include "api/white_space.h"
#include "main/velmora.h"
#include "platform/crypto/base64.h"
#include "ui/image.h"

namespace {

// The MIME type a picture is sent as: the service takes these four.
const char* mime_type(const ui::Image& image) {
    // An image whose format is unknown, or is none of the three named here, is labelled as PNG;
    // its bytes are not converted.
    switch (image.format().value_or(ui::ImageFormat::Png)) {
        case ui::ImageFormat::Jpeg:
            return "image/jpeg";
        case ui::ImageFormat::Webp:
            return "image/webp";
        case ui::ImageFormat::Gif:
            return "image/gif";
        default:
            return "image/png";
    }
}

// Null pictures are skipped, so the result can be shorter than the input.
std::vector<api::Image> wire_images(const std::vector<workspace::Picture>& pictures) {
    std::vector<api::Image> out;
    out.reserve(pictures.size());
    for (const auto& picture : pictures) {
        if (!picture) continue;
        out.push_back({platform::base64_encode(picture->bytes()), mime_type(*picture)});
    }
    return out;
}

}  // namespace

// A selected thread wins over the new one; with no agent there is no address. Answers from the
// service are compared with this to tell whether their conversation is still on screen.
std::optional<workspace::Address> Velmora::shown_address() const {
    if (!agent) return std::nullopt;
    if (thread) return workspace::Address{*agent, workspace::Thread{*thread}};
    return workspace::Address{*agent, workspace::New{workspace.fresh}};
}

// True while the composer holds no text or attachments and voice is not busy, so that content put
// into it would overwrite nothing.
bool Velmora::can_restore(const ui::App& app) const {
    return !voice.busy() && composer.read(app).text().empty() && attachments.empty();
}

void Velmora::send(ui::Context<Velmora>& cx) {
    // This check has to come first, as destination() is dereferenced below without another test.
    if (!can_send(cx)) return;
    if (page == View::Home) {
        // Home writes to the fresh new thread, which the Threads page now shows: the composer
        // stays bound to the same conversation and keeps its content.
        palette.reset();
        page = View::Threads;
        reset_chat(cx);
    }
    const workspace::Address address = workspace.begin(*destination());
    // The text is read before the composer is cleared below, and the exchange leaves `attachments`
    // empty, so the same pictures are not sent again with the next message.
    workspace::Draft draft{composer.read(cx).text(), std::exchange(attachments, {})};
    find.reset();
    notice.reset();
    composer.update(cx, [](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        input::ViewHost host(nullptr, icx);
        input.set_text("", host);
    });
    log.pending_scroll.reset();
    log.list.set_follow_end(true);
    // A delivery comes back only if the message can go out at once. Otherwise it waits in the
    // queue, and `delivered` sends it after the one before it is confirmed.
    if (auto now = workspace.submit(address, std::move(draft)))
        deliver(address, std::move(*now), cx);
    cx.notify();
}

void Velmora::deliver(const workspace::Address& address, workspace::Delivery delivery,
                      ui::Context<Velmora>& cx) {
    if (!client) return;
    // The key stays empty for a new thread, which tells the service to start one.
    std::optional<std::string> rkey;
    if (const auto* existing = std::get_if<workspace::Thread>(&address.target))
        rkey = existing->rkey;
    // The pictures are encoded inside the task, off the UI thread, and the task owns copies of all
    // it needs.
    auto task = cx.background_executor().spawn(
        [c = *client, agent_id = address.agent, rkey, delivery]() -> api::Result<api::Started> {
            return c.send(agent_id, rkey, delivery.text, wire_images(delivery.images), delivery.id);
        });
    // The handle to the view is weak, so a request in flight does not keep the view alive.
    cx.spawn([task = std::move(task), address, id = delivery.id](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
          auto answer = co_await task;
          // No stamp here: the answer finds its message by the id in flight.
          self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
              if (answer) return pane.delivered(address, id, std::move(*answer), pcx);
              pane.not_delivered(address, id, std::move(answer).error(), pcx);
          });
      }).detach();
}

void Velmora::not_delivered(const workspace::Address& address, const std::string& id,
                            api::Failure failure, ui::Context<Velmora>& cx) {
    workspace::Queue* queue = workspace.queue(address);
    // A late answer is dropped if its queue has gone or another message is now at the head; it
    // must not mark that one as failed.
    if (!queue || queue->head.id != id) return;
    // The failure is recorded before the branch below moves it away.
    queue->failure = api::send_failure(failure);
    if (failure.is<api::Unauthorized>()) {
        fail(std::move(failure), cx);
        cx.notify();
        return;
    }
    // The service may have taken the message all the same: the thread's items would show it.
    if (shown_address() == address && !address.is_new()) read_history(false, cx);
    cx.notify();
}

// Confirms the message at the head of the queue, shows it if its conversation is on screen, and
// starts the next one.
void Velmora::delivered(const workspace::Address& address, const std::string& id,
                        api::Started started, ui::Context<Velmora>& cx) {
    const workspace::Address real{address.agent, workspace::Thread{started.thread}};
    std::optional<workspace::Confirmed> confirmed = workspace.confirm(address, id, real);
    // Without a match for this id there is nothing to confirm, and the steps below would add the
    // message a second time.
    if (!confirmed) return;

    // A new thread on screen becomes the real one here. This must come before the next test: with
    // New{3} on screen, shown_address equals `real` only after `thread` is set.
    if (agent && address.is_new() && shown_address() == address) {
        workspace.fresh = 0;
        thread = started.thread;
        workspace.remembered[*agent] = started.thread;
    }
    if (agent && shown_address() == real) {
        // The message may already be in the turns, recognised by its client id; adding it again
        // would show it twice. A duplicate reported by the service is not added either, and the
        // history read below brings in what is missing.
        const bool echoed = std::any_of(turns.begin(), turns.end(), [&](const api::Turn& turn) {
            const api::Turn::You* you = turn.you();
            return you && !you->from && you->client_message_id == id;
        });
        if (started.accepted != "duplicate" && !echoed) {
            turns.push_back(api::Turn{api::Turn::You{confirmed->delivery.text, id, std::nullopt,
                                                     confirmed->delivery.images.size()}});
        }
        if (!started.run.empty()) follow(started.run, started.since, cx);
        read_history(false, cx);
    }
    messenger_changed(cx);
    // The next message goes to `real`, not `address`: for a new thread the old address has no key,
    // and the service would start a second thread.
    if (confirmed->next) deliver(real, std::move(*confirmed->next), cx);
    // The list on display is that of the chosen agent, so it is reloaded only if that is still the
    // message's agent.
    if (agent == address.agent) load_threads(false, cx);
    cx.notify();
}
