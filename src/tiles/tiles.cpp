#include "tiles/tiles.h"

#include "api/white_space.h"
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

std::optional<ui::AnyElement> draw(const std::shared_ptr<State>&, const std::string& key,
                                   std::string_view, const std::optional<std::string>& link,
                                   const Theme& theme) {
    if (link) return ui::AnyElement(card(key, *link, theme));
    return std::nullopt;
}

}  // namespace tiles
