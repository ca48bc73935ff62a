// Dictation into the composer: starting a capture, following its events, the transcription
// and the insertion of its text.
#include <utility>

#include "voice/dictation.h"

#include "api/failure.h"
#include "main/velmora.h"
#include "ui/window.h"

namespace voice {

namespace {

// The pane of the split on the other side of `pane`, if any.
std::optional<ui::Entity<Velmora>> other_pane(const Velmora& pane) {
    if (pane.peer) return pane.peer;
    if (pane.host) return pane.host->upgrade();
    return std::nullopt;
}

// Reads the capture's items one by one and applies each to the pane, until the pane says it
// is enough, the channel closes or the pane is gone.
ui::Task<void> follow_capture(ui::WeakEntity<Velmora> self, ui::AsyncApp app,
                              capture::Receiver<capture::Item>& events) {
    for (;;) {
        std::optional<capture::Item> item = events.try_recv();
        if (!item) {
            if (events.closed()) co_return;
            ui::Task<void> readable = events.readable(app.foreground_executor().dispatcher());
            co_await readable;
            continue;
        }
        bool go_on = false;
        const bool alive = self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
            go_on = apply_capture(pane, std::move(*item), cx);
        });
        if (!alive || !go_on) co_return;
    }
}

}  // namespace

void dictate(Velmora& pane, ui::Window& window, ui::Context<Velmora>& cx) {
    if (!pane.client || !pane.workspace.current || pane.voice.busy()) return;
    if (auto other = other_pane(pane)) {
        if (std::holds_alternative<Recording>(other->read(cx).voice.now)) {
            pane.voice.now = Failed{"Finish dictating in the other pane first."};
            cx.notify();
            return;
        }
    }
    pane.focus_composer(window, cx);
    capture::Capture started = capture::start();
    ui::Task<void> task =
        cx.spawn([events = std::move(started.events)](ui::WeakEntity<Velmora> self,
                                                      ui::AsyncApp app) mutable -> ui::Task<void> {
            return follow_capture(std::move(self), std::move(app), events);
        });
    pane.voice.now = Recording{std::move(started.stop), std::move(task), false};
    cx.notify();
}

void finish_dictation(Velmora& pane) {
    auto* recording = std::get_if<Recording>(&pane.voice.now);
    // Before the microphone runs there is nothing to finish.
    if (recording && recording->started) recording->stop.send({});
}

bool apply_capture(Velmora& pane, capture::Item item, ui::Context<Velmora>& cx) {
    if (auto* failure = std::get_if<capture::Failure>(&item)) {
        pane.voice.now = Failed{std::move(failure->message)};
        cx.notify();
        return false;
    }
    auto& event = std::get<capture::Event>(item);
    if (std::holds_alternative<capture::Started>(event)) {
        if (auto* recording = std::get_if<Recording>(&pane.voice.now)) recording->started = true;
        cx.notify();
        return true;
    }
    auto& done = std::get<capture::Done>(event);
    // Signing out and rebinding the composer end the dictation first: neither is gone here
    // unless something else took it, and then the recording has no place to go.
    if (!pane.client || !pane.workspace.current) {
        pane.voice.now = Idle{};
        cx.notify();
        return false;
    }
    const std::string snapshot = pane.composer.read(cx).text();
    ui::Task<void> task =
        transcribe(*pane.client, pane.workspace.current->agent, std::move(done), snapshot, cx);
    // Ends the recording, and with it the task that delivered this item, once it returns.
    pane.voice.now = Transcribing{std::move(task)};
    cx.notify();
    return false;
}

ui::Task<void> transcribe(api::Client client, std::string agent, capture::Done recording,
                          std::string snapshot, ui::Context<Velmora>& cx) {
    ui::Task<api::Result<std::string>> asked = cx.background_executor().spawn(
        [client = std::move(client), agent = std::move(agent), recording = std::move(recording)] {
            return client.transcribe(agent, recording.wav, recording.seconds);
        });
    return cx.spawn([asked = std::move(asked), snapshot = std::move(snapshot)](
                        ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable -> ui::Task<void> {
        api::Result<std::string> text = co_await asked;
        self.update(app, [&](Velmora& pane, ui::Context<Velmora>& pcx) {
            pane.voice.now = Idle{};  // ends this task once it returns
            if (text) {
                pane.composer.update(
                    pcx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
                        input.insert_dictation(snapshot, *text, icx);
                    });
            } else if (text.error().is<api::Unauthorized>()) {
                pane.fail(std::move(text).error(), pcx);
            } else {
                // An unreachable service is this dictation's failure too, not the pane's.
                pane.voice.now = Failed{text.error().text()};
            }
            pcx.notify();
        });
    });
}

}  // namespace voice
