#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "theme/theme.h"
#include "tiles/state.h"
#include "ui/div.h"

// Web tiles as the Markdown renderer meets them: a paragraph that is exactly a tile address.
namespace tiles {

// The viewer's web address that a tile's browser link starts with.
inline constexpr std::string_view kViewer = "https://tiles.velmora.example.com";

struct Address {
    std::optional<std::string> link;  // the browser link; only the "at://" form has one
};

// The tile address a paragraph's text is, trimmed of white space; nothing when it is none.
std::optional<Address> address(std::string_view paragraph);

// The card of a tile that has a browser link: "Web Tile", "Runs in your browser", "Open".
// Its id is the key followed by ".tile"; a click opens the link.
ui::Div card(const std::string& key, const std::string& link, const Theme& theme);

// The empty rounded box a tile stands in, `height` page pixels tall.
ui::Div frame(const Theme& theme, float height);

// What a tile paragraph draws, or nothing when it is drawn as text: without a tiles state or
// once failed, the card (or nothing without a link); the loading frame until its page is live
// (a first draw queues it); then the live page with its caption.
std::optional<ui::AnyElement> draw(const std::shared_ptr<State>& state, const std::string& key,
                                   std::string_view uri, const std::optional<std::string>& link,
                                   const Theme& theme);

}  // namespace tiles
