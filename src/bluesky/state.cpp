#include "bluesky/bluesky.h"

#include <cstdlib>

#include "main/velmora.h"

namespace bluesky {
namespace {

// VELMORA_IMAGE_HOST puts another image host in place of the network's (the development
// service serves pictures of its own): a web address ending in "/".
std::string image_host() {
    const char* set = std::getenv("VELMORA_IMAGE_HOST");
    const std::string_view host = set ? set : "";
    const bool web = host.starts_with("https://") || host.starts_with("http://");
    if (web && host.ends_with("/") && host.find_first_of(" \t\r\n") == std::string_view::npos)
        return std::string(host);
    return std::string(pictures::ALLOWED_PREFIX);
}

}  // namespace

Bluesky Bluesky::create(ui::Context<Velmora>& cx) {
    ui::Entity<input::TextInput> composer = input::TextInput::create(cx, "What\u2019s up?");
    ui::Entity<input::TextInput> reply = input::TextInput::create(cx, "Reply");
    Bluesky state{.composer = std::move(composer), .reply = std::move(reply)};
    state.pictures.prefix = image_host();
    cx.subscribe(state.composer, [](Velmora& p, ui::Entity<input::TextInput>,
                                    const input::Submitted&, ui::Context<Velmora>& pcx) {
          p.bluesky_post(false, pcx);
      }).detach();
    cx.subscribe(state.reply, [](Velmora& p, ui::Entity<input::TextInput>, const input::Submitted&,
                                 ui::Context<Velmora>& pcx) {
          p.bluesky_post(true, pcx);
      }).detach();
    // The composer box's counter follows the text.
    for (const auto& box : {state.composer, state.reply}) {
        cx.subscribe(box, [](Velmora&, ui::Entity<input::TextInput>, const input::Changed&,
                             ui::Context<Velmora>& pcx) {
              pcx.notify();
          }).detach();
    }
    return state;
}

}  // namespace bluesky
