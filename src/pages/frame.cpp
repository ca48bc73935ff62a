// The scrolling, centred body of the Home, Memory and Routines pages, and the note shown while
// a page's data loads.
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "zoom/zoom.h"

// The minimum height of 0 lets the body shrink below its content, so that it scrolls instead of
// pushing its neighbours away. The side padding lies outside the width cap: at zoom 1 a page 600
// px wide leaves 552 for the content, and one of 1000 leaves 952, capped at 640.
ui::AnyElement Velmora::page_body(ui::ElementId id, ui::AnyElement content) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id(std::move(id))
        .flex_1()
        .min_h(ui::px(0))
        .overflow_y_scroll()
        .flex_col()
        .child(ui::div()
                   .w_full()
                   .flex_none()
                   .flex_row()
                   .justify_center()
                   .p_x(ui::px(24 * z))
                   .child(ui::div()
                              .id("page-content")
                              .w_full()
                              .max_w(ui::px(640 * z))
                              .p_y(ui::px(24 * z))
                              .flex_col()
                              .child(std::move(content))));
}

// The text is muted while the running mark beside it takes the full text colour.
ui::AnyElement Velmora::loading_note(const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id("loading")
        .flex_row()
        .items_center()
        .gap(ui::px(8 * z))
        .text_size(ui::px(14 * z))
        .text_color(theme.muted)
        .child(controls::running_in(theme.text))
        .child("Loading");
}
