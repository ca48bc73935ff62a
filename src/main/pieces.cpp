/*
 * Builds the empty, styled box that pane menus share, its size scaled by the zoom level.
 */
#include "main/pieces.h"

#include "zoom/zoom.h"

namespace pieces {

ui::Div menu_panel(ui::ElementId id, const Theme& theme) {
    // At zoom 1.5 the 288 by 360 box becomes 432 by 540; the border stays 1.
    const float z = zoom::LEVEL;
    return ui::div()
        .id(std::move(id))
        .occlude()
        .w(ui::px(288 * z))
        .max_h(ui::px(360 * z))
        .overflow_y_scroll()
        .p(ui::px(4 * z))
        .bg(theme.background)
        .border(1)
        .border_color(theme.border)
        .rounded(18 * z)
        .flex_col();
}

}  // namespace pieces
