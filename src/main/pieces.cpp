#include "main/pieces.h"

#include "zoom/zoom.h"

namespace pieces {

ui::Div running_in(ui::Hsla color) {
    return ui::div()
        .flex_none()
        .size(ui::px(16 * zoom::LEVEL))
        .rounded_full()
        .border(2)
        .border_color(color);
}

}  // namespace pieces
