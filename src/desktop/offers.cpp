/*
 * Fetches what the service knows for the main view, the update offer and the account avatars,
 * without holding up the window. In both cases the request runs on the background executor, and a
 * detached coroutine awaits it and writes the answer into Desktop through a weak handle. The shown
 * pane is then redrawn as well, because its account rows draw the faces Desktop holds.
 */
#include "api/device_login.h"
#include "desktop/desktop.h"
#include "main/velmora.h"

namespace {

// Characters a path segment holds as they are; every other byte is percent-encoded. ":" stays,
// as in every did.
std::string path_segment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // Unsigned, because a negative char shifted right would index kHex outside its sixteen
        // digits.
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') ||
                           std::string_view("-._~:@!$&'()*+,;=").find(static_cast<char>(c)) !=
                               std::string_view::npos;
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: "/" is 0x2F, giving "%2F", so a did cannot add a path segment of
            // its own.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void redraw_shown(Desktop& desktop, ui::Context<Desktop>& cx) {
    if (desktop.current)
        desktop.current->update(cx, [](Velmora&, ui::Context<Velmora>& pcx) { pcx.notify(); });
}

}  // namespace

std::string avatar_address(std::string_view base, std::string_view did) {
    return std::string(base) + "/avatar/" + path_segment(did);
}

void Desktop::check_update(ui::Context<Desktop>& cx) {
    // The service's notice; an updating copy's own checks write the same offer.
    auto asked = cx.background_executor().spawn([url = url] { return api::desktop_update(url); });
    cx.spawn([asked = std::move(asked)](ui::WeakEntity<Desktop> self,
                                        ui::AsyncApp app) mutable -> ui::Task<void> {
          api::Result<std::optional<api::Update>> offer = co_await asked;
          // A failed check keeps the offer already held; a successful one without an offer clears
          // it.
          if (!offer) co_return;
          self.update(app, [&](Desktop& desktop, ui::Context<Desktop>& dcx) {
              desktop.update = std::move(*offer);
              redraw_shown(desktop, dcx);
              dcx.notify();
          });
      }).detach();
}

void Desktop::load_faces(ui::Context<Desktop>& cx) {
    for (const api::Login& login : accounts.here()) {
        if (faces.count(login.did)) continue;
        // The empty entry goes in before the fetch starts, so another call meanwhile skips this
        // did. It also stays when no picture comes, so that did is not asked for again while its
        // entry remains.
        faces.emplace(login.did, std::nullopt);
        auto fetched = cx.background_executor().spawn([address = avatar_address(url, login.did)] {
            return bluesky::pictures::account_picture(address);
        });
        cx.spawn([fetched = std::move(fetched), did = login.did](
                     ui::WeakEntity<Desktop> self, ui::AsyncApp app) mutable -> ui::Task<void> {
              std::optional<bluesky::pictures::Picture> picture = co_await fetched;
              self.update(app, [&](Desktop& desktop, ui::Context<Desktop>& dcx) {
                  auto entry = desktop.faces.find(did);
                  if (entry == desktop.faces.end()) return;  // signed out meanwhile
                  entry->second = std::move(picture);
                  redraw_shown(desktop, dcx);
              });
          }).detach();
    }
}
