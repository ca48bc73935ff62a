/*
 * Draws the main window, with a notice strip above the shown pane when there is something to say,
 * and the round avatars that the panes' account rows borrow. The pane takes the height the notice
 * leaves. Avatars come from the faces map that load_faces fills, with a letter standing in until a
 * picture arrives. Lengths are given in design pixels and multiplied by the zoom level as each
 * element is built.
 */
#include <string>

#include "controls/controls.h"
#include "desktop/desktop.h"
#include "main/velmora.h"
#include "platform/text/case.h"
#include "ui/div.h"
#include "ui/image.h"
#include "zoom/zoom.h"

namespace {

ui::Length scaled(float design) { return ui::px(design * zoom::LEVEL); }

constexpr float kRound = 9999;  // fully round at every zoom level

// The first character of `text` (a whole UTF-8 sequence).
std::string_view first_character(std::string_view text) {
    if (text.empty()) return text;
    const auto lead = static_cast<unsigned char>(text[0]);
    // The tests run from the highest lead byte down, as each is only a lower bound: 0xC3, which
    // starts "é", fails the first three and gives 2. A stray continuation byte such as 0x80 gives
    // 1.
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    return text.substr(0, std::min(n, text.size()));
}

}  // namespace

// `current` is read unchecked, so a pane must be set before the first draw.
ui::AnyElement Desktop::render(ui::Window& window, ui::Context<Desktop>& cx) {
    const Theme& theme = cx.global<Theme>();
    return ui::div()
        .id("desktop")
        .size_full()
        .flex_col()
        .bg(theme.background)
        .when_some(notice,
                   [&](ui::Div d, const std::string& text) {
                       return std::move(d).child(
                           ui::div()
                               .id("notice")
                               .flex_row()
                               .items_center()
                               .justify_center()
                               .gap(scaled(12))
                               .pt(scaled(24))
                               .pb(scaled(8))
                               .p_x(scaled(24))
                               .text_size(scaled(14))
                               .font_family("Libre Franklin")
                               .text_color(theme.accent)
                               .child(text)
                               .child(controls::pill(controls::Quiet, "dismiss-notice", "Dismiss",
                                                     false, theme)
                                          .on_click(cx.listener(
                                              [](Desktop& d, const ui::ClickEvent&, ui::Window&,
                                                 ui::Context<Desktop>& dcx) {
                                                  // With the notice empty, the next draw leaves the
                                                  // whole strip out.
                                                  d.notice.reset();
                                                  dcx.notify();
                                              }))));
                   })
        .child(ui::div()
                   .id("desktop-pane")
                   .flex_grow()
                   .flex_shrink()
                   .flex_basis(ui::px(0))
                   .min_h(ui::px(0))
                   .flex_col()
                   .child(ui::view(*current, window, cx)));
}

ui::AnyElement Desktop::face(const api::Login& login, const Theme& theme, float size) const {
    ui::Div box = ui::div()
                      .size(scaled(size))
                      .rounded(kRound)
                      .overflow_hidden()
                      .flex_none()
                      .bg(theme.pressed);
    // Both tests are needed: an entry exists without a picture from the moment its fetch starts.
    if (auto found = faces.find(login.did); found != faces.end() && found->second)
        return std::move(box).child(ui::img(*found->second).size_full().rounded(kRound));
    // The handle "ada" shows "A"; an empty handle shows "A" too, so the circle is not blank.
    const std::string letter =
        login.handle.empty() ? "A" : platform::to_upper(first_character(login.handle));
    // The letter stays at 12 design pixels whatever `size` is; only the circle grows.
    return std::move(box)
        .flex_row()
        .items_center()
        .justify_center()
        .text_color(theme.muted)
        .text_size(scaled(12))
        .child(letter);
}
