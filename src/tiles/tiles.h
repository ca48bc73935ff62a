#pragma once

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "theme/theme.h"
#include "tiles/state.h"
#include "ui/div.h"

// Web tiles as the Markdown renderer meets them: a paragraph that is exactly a tile address.
namespace tiles {

namespace uri {

// The tile address pattern, compiled once: group 1 is the DID of the "at://" form, group 2 the
// record key.
const std::regex& URI();

}  // namespace uri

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

// What a tile paragraph draws, or nothing when it is drawn as text. Live tiles are not run
// here yet: a tile with a browser link shows its card, one without stays a paragraph.
std::optional<ui::AnyElement> draw(const std::shared_ptr<State>& state, const std::string& key,
                                   std::string_view uri, const std::optional<std::string>& link,
                                   const Theme& theme);

}  // namespace tiles
