/*
 * Draws the panel from the input's text and the delivery state, and fits the window's height to
 * the result. One render reads both once and derives the button's wording, whether there is a
 * button and whether the failure line appears. Clicking Send or Retry calls send, while Escape and
 * the close button close the window directly and leave the panel with its draft. After layout the
 * measured height of the single column is fed back to the window.
 */
#include <cmath>
#include <utility>

#include "api/white_space.h"
#include "controls/controls.h"
#include "quick/quick.h"
#include "theme/theme.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace quick {

ui::AnyElement QuickAsk::render(ui::Window& window, ui::Context<QuickAsk>& cx) {
    const float z = zoom::LEVEL;
    // Sizes given in rems follow the zoom too; the pixel sizes below are multiplied by z one by
    // one.
    window.set_rem_size(16 * z);
    const Theme theme = cx.global<Theme>();
    const std::string text = input.read(cx).text();
    // Compared with the current text, so editing after a failure hides the failure line and turns
    // Retry back into Send. Restoring the exact text brings both back.
    const Delivery::Failed* failed = delivery.failed_for(text);
    const bool sending = delivery.sending();
    // Sending and Failed are alternatives of one variant, so the order of the two tests cannot
    // hide a failure.
    const char* button = sending ? "Sending\u2026" : failed ? "Retry" : "Send";

    ui::Div header =
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .child(ui::div()
                       .id("quick-drag")
                       .window_drag_area()
                       .h(ui::px(32 * z))
                       .flex_1()
                       .min_w(ui::px(0))
                       .flex_row()
                       .items_center()
                       .gap(ui::px(8 * z))
                       .child(controls::display(label, 20).min_w(ui::px(0)).truncate())
                       .child(ui::div().flex_none().text_color(theme.faint).child("/"))
                       .child(ui::div()
                                  .flex_none()
                                  .text_size(ui::px(14 * z))
                                  .text_color(theme.muted)
                                  .child("New thread")))
            .child(ui::div()
                       .id("quick-close")
                       .h(ui::px(32 * z))
                       .flex_none()
                       .p_x(ui::px(8 * z))
                       .rounded_full()
                       .flex_row()
                       .items_center()
                       .gap(ui::px(8 * z))
                       .text_size(ui::px(12 * z))
                       .text_color(theme.muted)
                       .cursor_pointer()
                       .occlude()
                       .hover([&](ui::StyleRefinement s) {
                           // The closure refers to the local theme, so it must run during this
                           // render and not be kept for later.
                           return s.text_color(theme.text).bg(theme.hover);
                       })
                       .on_click([](const ui::ClickEvent&, ui::Window& w, ui::App&) { w.close(); })
                       .child("Esc")
                       .child(ui::svg("x.svg").size(ui::px(16 * z))));

    // One line of text makes the row 42 high at zoom 1: line height 22, inner padding 5 + 5, outer
    // padding 4 + 4 and a border of 1 on each side.
    ui::Div input_row = ui::div()
                            .w_full()
                            .flex_row()
                            .items_center()
                            .gap(ui::px(8 * z))
                            .pt(ui::px(4 * z))
                            .pr(ui::px(4 * z))
                            .pb(ui::px(4 * z))
                            .pl(ui::px(16 * z))
                            .border(1)
                            .border_color(theme.text)
                            .rounded(18 * z)
                            .child(ui::div()
                                       .flex_1()
                                       .min_w(ui::px(0))
                                       .p_y(ui::px(5 * z))
                                       .line_height(ui::px(22 * z))
                                       .child(ui::view(input, window, cx)));
    // The same blank test as in Delivery::begin, so no button is offered for text that begin would
    // refuse.
    if (!api::trim_white(text).empty()) {
        ui::Div pill =
            controls::pill(controls::Filled, "quick-send", button, sending, theme).flex_none();
        // During a send the pill has no click handler. Pressing Enter can still reach send, where
        // begin turns it away.
        if (!sending)
            pill = std::move(pill).on_click(
                cx.listener([](QuickAsk& q, const ui::ClickEvent&, ui::Window&,
                               ui::Context<QuickAsk>& qcx) { q.send(qcx); }));
        // Added after the text box, which takes the free width, so the pill sits at the right end.
        input_row = std::move(input_row).child(std::move(pill));
    }

    // flex_none keeps the column at its natural height. If it stretched or shrank with the window,
    // the height measured below would be the window's and not the content's.
    ui::Div column = ui::div()
                         .w_full()
                         .flex_none()
                         .flex_col()
                         .p(ui::px(16 * z))
                         .gap(ui::px(12 * z))
                         .child(std::move(header))
                         .child(std::move(input_row));
    // The pointer leads into delivery.now, so the message is read here, within the render, before
    // the state can change.
    if (failed) {
        column = std::move(column).child(
            ui::div()
                .id("quick-failure")
                .flex_row()
                .items_center()
                .gap(ui::px(8 * z))
                .text_size(ui::px(14 * z))
                .text_color(theme.accent)
                .child(ui::svg("x.svg").size(ui::px(16 * z)).text_color(theme.accent))
                .child(failed->message));
    }

    return ui::div()
        .id("quick-ask")
        .size_full()
        .bg(theme.background)
        .font_family("Libre Franklin")
        .text_size(ui::px(16 * z))
        .text_color(theme.text)
        .key_context("QuickAsk")
        .on_action<Dismiss>([](const Dismiss&, ui::Window& w, ui::App&) { w.close(); })
        .on_children_laid_out([](const std::vector<ui::Bounds>& children, ui::Window& w, ui::App&) {
            // The window follows its content: a second line or the failure line makes it taller.
            if (children.size() != 1) return;
            // Rounded up so that a fractional height is not cut off: 141.2 asks for 142.
            const float wanted = std::ceil(children[0].size.height);
            // Resizing only on a difference lets the layout settle; otherwise each layout would
            // ask for another resize. The width is passed back unchanged.
            if (wanted != w.viewport_size().height) w.resize({w.viewport_size().width, wanted});
        })
        .child(std::move(column));
}

}  // namespace quick
