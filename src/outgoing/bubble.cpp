/*
 * Draws a sent or queued message of the user as a bubble at the right edge. The picture chip and
 * the text are each added only when there is something to show, so a message of pictures alone has
 * no empty text line.
 */
#include "outgoing/bubble.h"

#include "api/white_space.h"
#include "markdown/render.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace outgoing {

// Zero takes the plural, "0 images", though the bubble leaves the chip out in that case.
std::string image_count(std::uint64_t images) {
    return images == 1 ? "1 image" : std::to_string(images) + " images";
}

ui::AnyElement bubble(const std::string& key, std::string_view text, std::uint64_t images,
                      const Theme& theme, const markdown::Copier& copier) {
    const float z = zoom::LEVEL;
    // The bubble grows with its content up to 85% of the row, and the tighter bottom right corner
    // sets it apart.
    ui::Div inner = ui::div()
                        .max_w(ui::percent(85))
                        .p_x(ui::px(16 * z))
                        .p_y(ui::px(12 * z))
                        .bg(theme.hover)
                        .rounded_tl(14 * z)
                        .rounded_tr(14 * z)
                        .rounded_bl(14 * z)
                        .rounded_br(4 * z)
                        .text_color(theme.text)
                        .flex_col()
                        .gap(ui::px(4 * z));
    if (images > 0) {
        inner = std::move(inner).child(
            ui::div()
                .flex_row()
                .items_center()
                .gap(ui::px(4 * z))
                .text_size(ui::px(12 * z))
                .text_color(theme.muted)
                .child(ui::svg("image.svg").size(ui::px(14 * z)).text_color(theme.muted))
                .child(image_count(images)));
    }
    // Text of nothing but white space counts as empty.
    const std::string_view trimmed = api::trim_white(text);
    if (!trimmed.empty())
        inner = std::move(inner).child(markdown::selectable(key, trimmed, theme, copier));
    return ui::div().flex_row().justify_end().child(std::move(inner));
}

}  // namespace outgoing
