/*
 * Creates an account pane around a fresh message input and connects the two: the input's events
 * become calls on the pane that update its composer flags, send the draft or attach pasted
 * pictures. The service address is settled before the pane is handed out. The pane reaches its
 * root view through a weak handle.
 */
#include <cstdlib>

#include "api/white_space.h"
#include "desktop/desktop.h"
#include "input/editing/offsets.h"
#include "main/velmora.h"
#include "ui/div.h"

namespace {

// VELMORA_URL when it is set and valid UTF-8, unchanged; else the built-in service address.
std::string base_url_from_environment() {
    if (const char* url = std::getenv("VELMORA_URL")) {
        if (input::editing::valid_utf8(url) == url) return url;
    }
    return VELMORA_DEFAULT_URL;
}

}  // namespace

Velmora::Velmora(ui::Entity<input::TextInput> input, bluesky::Bluesky page)
    : composer(std::move(input)), bluesky(std::move(page)) {}

Velmora Velmora::blank(ui::Context<Velmora>& cx) {
    ui::Entity<input::TextInput> message = input::TextInput::create(cx, "Message");
    Velmora pane(std::move(message), bluesky::Bluesky::create(cx));
    // The handlers take the pane as `p` instead of capturing the local `pane`, which is returned
    // by value and has no lasting address.
    cx.subscribe(pane.composer, [](Velmora& p, ui::Entity<input::TextInput> input,
                                   const input::Changed&, ui::Context<Velmora>& pcx) {
          p.composer_changed(input.read(pcx).text(), pcx);
      }).detach();
    cx.subscribe(pane.composer, [](Velmora& p, ui::Entity<input::TextInput>,
                                   const input::Submitted&, ui::Context<Velmora>& pcx) {
          p.send(pcx);
      }).detach();
    cx.subscribe(pane.composer, [](Velmora& p, ui::Entity<input::TextInput>,
                                   const input::PastedImages& pasted, ui::Context<Velmora>& pcx) {
          p.attach(pasted.pictures, pcx);
      }).detach();
    pane.base_url = base_url_from_environment();
    return pane;
}

const Desktop* Velmora::desktop(const ui::App& app) const {
    if (!owner) return nullptr;
    auto root = owner->upgrade();
    if (!root) return nullptr;
    // The strong handle ends with this call, so use the pointer at once and do not store it.
    return &root->read(app);
}

void Velmora::composer_changed(const std::string& text, ui::Context<Velmora>& cx) {
    // The old values are saved before the overwrite: "a" to "ab" changes neither flag, while "" to
    // a single blank flips only `composer_empty` and still redraws.
    const bool was_text = composer_has_text, was_empty = composer_empty;
    composer_has_text = !api::trim_white(text).empty();
    composer_empty = text.empty();
    if (was_text != composer_has_text || was_empty != composer_empty) cx.notify();
}
