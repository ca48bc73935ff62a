/*
 * Picks a pane item's status icon from its activity. The caller's colour applies to running and
 * waiting; a failure takes the theme's muted colour, and svg sizes follow the zoom level.
 */
#include "main/shell_state.h"

#include "controls/controls.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

ui::AnyElement shell_state(state::Activity activity, ui::Hsla colour, const Theme& theme) {
    const float z = zoom::LEVEL;
    switch (activity) {
        case state::Activity::Running:
            return controls::running_in(colour);
        case state::Activity::Waiting:
            return ui::svg("inbox.svg").size(ui::px(16 * z)).flex_none().text_color(colour);
        case state::Activity::Failed:
            return ui::svg("x.svg").size(ui::px(12 * z)).flex_none().text_color(theme.muted);
        case state::Activity::Quiet:
            break;
    }
    return ui::empty();
}
