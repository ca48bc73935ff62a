#include "tiles/tiles.h"

#include <algorithm>

#include "api/white_space.h"
#include "controls/controls.h"
#include "ui/app.h"
#include "zoom/zoom.h"

namespace tiles {

namespace uri {

const std::regex& URI() {
    static const std::regex pattern(
        "^(?:at://(did:[a-z]+:[A-Za-z0-9._:%-]{1,200})|at:space/did:[a-z]+:[A-Za-z0-9._:%-]+/"
        "[A-Za-z0-9.-]+/[A-Za-z0-9._:~-]+/did:[a-z]+:[A-Za-z0-9._:%-]+)/ing\\.dasl\\.masl/"
        "([A-Za-z0-9._:~-]{1,512})$");
    return pattern;
}

}  // namespace uri

std::optional<Address> address(std::string_view paragraph) {
    // Most paragraphs start with a printable ASCII byte other than the address's first.
    if (!paragraph.empty() && paragraph.front() > ' ' && paragraph.front() < 0x7F &&
        paragraph.front() != 'a')
        return std::nullopt;
    const std::string_view trimmed = api::trim_white(paragraph);
    // Every address starts so; the pattern is not worth running on anything else, and a long
    // text would make the regular expression work hard for nothing.
    if (!trimmed.starts_with("at:") || trimmed.size() > 4096) return std::nullopt;
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(trimmed.begin(), trimmed.end(), m, uri::URI())) return std::nullopt;
    Address out;
    if (m[1].matched) out.link = std::string(kViewer) + "/@" + m[1].str() + "/" + m[2].str();
    return out;
}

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
    auto fallback = [&]() -> std::optional<ui::AnyElement> {
        if (link) return ui::AnyElement(card(key, *link, theme));
        return std::nullopt;
    };
    if (!state) return fallback();
    const std::uint64_t n = ++state->counter;
    auto found = state->slots.find(key);
    if (found == state->slots.end()) {
        state->slots.emplace(key, Pending{});
        state->waiting.emplace_back(key, std::string(uri));
        found = state->slots.find(key);
    }
    if (std::holds_alternative<Failed>(found->second)) return fallback();
    if (auto* tile = std::get_if<Live>(&found->second)) {
        tile->stamp = n;
        if (tile->web) tile->web->zoom(zoom::LEVEL);
        return live(key, *tile, link, theme);
    }
    return ui::AnyElement(frame(theme, 360)
                              .flex_row()
                              .items_center()
                              .justify_center()
                              .child(controls::running_in(theme.text)));
}

void State::trim() {
    std::vector<std::pair<std::uint64_t, std::string>> live;
    for (const auto& [key, slot] : slots)
        if (const auto* tile = std::get_if<Live>(&slot)) live.emplace_back(tile->stamp, key);
    if (live.size() <= kLiveTiles) return;
    std::stable_sort(live.begin(), live.end());
    for (std::size_t i = 0; i < live.size() - kLiveTiles; ++i) slots.erase(live[i].second);
}

}  // namespace tiles
