#include "tiles/tiles.h"

#include <algorithm>

#include "api/white_space.h"
#include "controls/controls.h"
#include "ui/app.h"
#include "zoom/zoom.h"

namespace tiles {

namespace {

bool is_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_did_char(char c) {
    return is_alnum(c) || c == '.' || c == '_' || c == ':' || c == '%' || c == '-';
}
// Unlike is_did_char and is_key_char, this takes neither "_" nor ":", so a collection such as
// "a.b-c" passes and "a_b" does not.
bool is_nsid_char(char c) { return is_alnum(c) || c == '.' || c == '-'; }
bool is_key_char(char c) {
    return is_alnum(c) || c == '.' || c == '_' || c == ':' || c == '~' || c == '-';
}

// Whether `text` is 1 to `longest` characters, each one `allowed` takes.
template <class Allowed>
bool made_of(std::string_view text, std::size_t longest, Allowed allowed) {
    return !text.empty() && text.size() <= longest &&
           std::all_of(text.begin(), text.end(), allowed);
}

// The part of `rest` before its next "/", which is taken off with it; nothing without a "/".
std::optional<std::string_view> part(std::string_view& rest) {
    const std::size_t slash = rest.find('/');
    // `rest` stays untouched here, so the last part of an address, which has no "/" after it, must
    // be read from `rest` itself.
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view taken = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    return taken;
}

// "did:", a method of lower-case letters, ":" and an identifier of at most `longest` characters.
bool is_did(std::optional<std::string_view> text, std::size_t longest) {
    // The text is optional so that the result of part() can be passed straight in; a missing part
    // counts as no did.
    if (!text || !text->starts_with("did:")) return false;
    const std::string_view rest = text->substr(4);
    std::size_t method = 0;
    while (method < rest.size() && rest[method] >= 'a' && rest[method] <= 'z') ++method;
    // For "did:web:abc", `rest` is "web:abc" and `method` stops at 3, on the ":", leaving "abc" as
    // the identifier. The bound check comes before rest[method], since a text such as "did:web"
    // runs out of letters at its end. `longest` limits the identifier alone, not the whole did.
    return method > 0 && method < rest.size() && rest[method] == ':' &&
           made_of(rest.substr(method + 1), longest, is_did_char);
}

constexpr std::size_t kUnbounded = std::string_view::npos;

// Both are views into the text given to parts(), so that text must outlive them.
struct Parts {
    std::string_view did;  // empty in the "at:space/" form
    std::string_view key;
};

// An address is "at://{did}/ing.dasl.masl/{key}" or
// "at:space/{did}/{collection}/{record}/{did}/ing.dasl.masl/{key}". No part takes a "/", so the
// parts are what lies between them.
std::optional<Parts> parts(std::string_view text) {
    Parts found;
    std::string_view rest = text;
    if (rest.starts_with("at://")) {
        rest.remove_prefix(5);
        const auto did = part(rest);
        if (!is_did(did, 200)) return std::nullopt;
        found.did = *did;
    } else if (rest.starts_with("at:space/")) {
        rest.remove_prefix(9);
        if (!is_did(part(rest), kUnbounded)) return std::nullopt;
        const auto collection = part(rest);
        if (!collection || !made_of(*collection, kUnbounded, is_nsid_char)) return std::nullopt;
        const auto record = part(rest);
        if (!record || !made_of(*record, kUnbounded, is_key_char)) return std::nullopt;
        // This second did is checked like the first but not kept, so `did` stays empty and
        // address() makes no link.
        if (!is_did(part(rest), kUnbounded)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A missing "/" gives an empty optional, which also differs from the name. What is left must
    // be the key: a further "/" fails is_key_char, so trailing parts are refused, and so is an
    // empty key.
    if (part(rest) != "ing.dasl.masl" || !made_of(rest, 512, is_key_char)) return std::nullopt;
    found.key = rest;
    return found;
}

}  // namespace

std::optional<Address> address(std::string_view paragraph) {
    // Most paragraphs start with a printable ASCII byte other than the address's first.
    if (!paragraph.empty() && paragraph.front() > ' ' && paragraph.front() < 0x7F &&
        paragraph.front() != 'a')
        return std::nullopt;
    // Control bytes, spaces and bytes from 0x7F up get past the quick test above because they may
    // belong to white space that is trimmed here.
    const std::string_view trimmed = api::trim_white(paragraph);
    // The parts of the "at:space/" form before its key have no limit of their own in parts(), so
    // this check bounds them.
    if (trimmed.size() > 4096) return std::nullopt;  // no address is longer
    const auto found = parts(trimmed);
    if (!found) return std::nullopt;
    Address out;
    // For the did "did:web:abc" and the key "k1" the link ends in "/@did:web:abc/k1". An Address
    // without a link is still a match, unlike the empty result above.
    if (!found->did.empty())
        out.link =
            std::string(kViewer).append("/@").append(found->did).append("/").append(found->key);
    return out;
}

// Sizes are multiplied by the zoom level read at this draw, except the border, which stays 1. The
// click handler copies `link`, because it runs after this call has returned.
ui::Div card(const std::string& key, const std::string& link, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id(key + ".tile")
        .flex_row()
        .items_center()
        .justify_between()
        .gap(ui::px(12 * z))
        .p_x(ui::px(16 * z))
        .p_y(ui::px(12 * z))
        .rounded(12 * z)
        .border(1)
        .border_color(theme.border)
        .cursor_pointer()
        .hover([c = theme.hover](ui::StyleRefinement s) { return s.bg(c); })
        .on_click([link](const ui::ClickEvent&, ui::Window&, ui::App& app) { app.open_url(link); })
        .child(
            ui::div()
                .flex_col()
                .min_w(ui::px(0))
                .child(ui::div().text_size(ui::px(14 * z)).text_color(theme.text).child("Web Tile"))
                .child(ui::div()
                           .text_size(ui::px(12 * z))
                           .text_color(theme.muted)
                           .child("Runs in your browser")))
        .child(
            ui::div().flex_none().text_size(ui::px(14 * z)).text_color(theme.text).child("Open"));
}

ui::Div frame(const Theme& theme, float height) {
    const float z = zoom::LEVEL;
    return ui::div()
        .w_full()
        .h(ui::px(height * z))
        .flex_shrink_0()
        .rounded(12 * z)
        .border(1)
        .border_color(theme.surface_strong)
        .overflow_hidden();
}

namespace {

// Draws a live slot: the page in its frame and a caption row below it. A tile without a web view
// gets an empty box in the frame, so its height stays the same. The name may shrink and be cut
// short, while the browser link keeps its width.
ui::AnyElement live(const std::string& key, const Live& tile,
                    const std::optional<std::string>& link, const Theme& theme) {
    const float z = zoom::LEVEL;
    ui::Div caption = ui::div()
                          .flex_row()
                          .items_center()
                          .justify_between()
                          .gap(ui::px(12 * z))
                          .pt(ui::px(4 * z))
                          .text_size(ui::px(12 * z))
                          .text_color(theme.muted)
                          .child(ui::div().min_w(ui::px(0)).truncate().child(tile.name));
    if (link) {
        caption = std::move(caption).child(
            ui::div()
                .id(key + ".open")
                .flex_none()
                .cursor_pointer()
                .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                .on_click([link = *link](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                    (void)app.open_url(link);
                })
                .child("Open in browser"));
    }
    return ui::div()
        .w_full()
        .flex_col()
        .child(frame(theme, tile.height)
                   .child(tile.web ? ui::native_view(tile.web->view()) : ui::AnyElement(ui::div())))
        .child(std::move(caption));
}

}  // namespace

std::optional<ui::AnyElement> draw(const std::shared_ptr<State>& state, const std::string& key,
                                   std::string_view uri, const std::optional<std::string>& link,
                                   const Theme& theme) {
    // Shared by the two cases without a page, no state and a failed slot, so both show the same
    // card or leave the paragraph as text.
    auto fallback = [&]() -> std::optional<ui::AnyElement> {
        if (link) return ui::AnyElement(card(key, *link, theme));
        return std::nullopt;
    };
    if (!state) return fallback();
    // Counts draws of any tile, whatever its slot holds, so a later draw has a higher number than
    // an earlier one.
    const std::uint64_t n = ++state->counter;
    auto found = state->slots.find(key);
    if (found == state->slots.end()) {
        // Slot and queue entry are added together, so redraws of a pending tile do not queue it
        // twice. Once trim() has erased a slot, the next draw comes through here again and
        // requests the page anew.
        state->slots.emplace(key, Pending{});
        state->waiting.emplace_back(key, std::string(uri));
        found = state->slots.find(key);
    }
    if (std::holds_alternative<Failed>(found->second)) return fallback();
    if (auto* tile = std::get_if<Live>(&found->second)) {
        tile->stamp = n;
        // Called at each draw of a live tile; Web::zoom() returns early when the factor has not
        // changed.
        if (tile->web) tile->web->zoom(zoom::LEVEL);
        return live(key, *tile, link, theme);
    }
    // The slot is pending, so the content height is not known yet and 360 page pixels stand in for
    // it.
    return ui::AnyElement(frame(theme, 360)
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .child(controls::running_in(theme.text)));
}

void State::trim() {
    std::vector<std::pair<std::uint64_t, std::string>> live;
    // Keys are copied, so erasing slots below does not disturb the list.
    for (const auto& [key, slot] : slots)
        if (const auto* tile = std::get_if<Live>(&slot)) live.emplace_back(tile->stamp, key);
    // Needed before the subtraction below, which is unsigned and would wrap with fewer than six
    // live tiles.
    if (live.size() <= kLiveTiles) return;
    // Pairs sort by stamp and then by key, oldest first. With eight live tiles, 8 - 6 = 2, so the
    // first two are erased. A stamp still at 0 sorts ahead of those set by draw().
    std::stable_sort(live.begin(), live.end());
    for (std::size_t i = 0; i < live.size() - kLiveTiles; ++i) slots.erase(live[i].second);
}

}  // namespace tiles
