// The Inbox page: every agent's waiting approvals as cards, or a quiet note when none waits.
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

// Rebuilds the whole page from inbox.approvals, in list order; it keeps no state of its own, so
// whoever changes the list or the answers must call notify to have it redrawn.
ui::AnyElement Velmora::render_inbox(const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div column = ui::div().w_full().max_w(ui::px(640 * z)).flex_col();
    if (!inbox.approvals.empty()) {
        ui::Div cards = ui::div().flex_col().gap(ui::px(16 * z)).p_y(ui::px(24 * z));
        // The `true` asks for the page variant of the card: here approvals of different agents
        // stand together, so each card has to name its agent.
        for (const api::Approval& approval : inbox.approvals) {
            cards = std::move(cards).child(approval_card(approval, true, theme, cx));
        }
        column = std::move(column).child(std::move(cards));
    } else {
        column = std::move(column).child(
            ui::div()
                .id("inbox-empty")
                .flex_col()
                .items_center()
                .gap(ui::px(12 * z))
                .pt(ui::px(96 * z))
                .child(
                    ui::svg("shell.svg").size(ui::px(24 * z)).flex_none().text_color(theme.faint))
                .child(ui::div().text_color(theme.muted).child("Nothing waits for you.")));
    }

    // The title bar keeps its height while the area below takes the rest. Its zero minimum height
    // lets it become smaller than its cards, and without that it would grow with them instead of
    // scrolling.
    return ui::div()
        .flex_1()
        .min_h(ui::px(0))
        .flex_col()
        .child(controls::titlebar(ui::div().id("inbox-top"))
                   .h(ui::px(64 * z))
                   .flex_none()
                   .p_x(ui::px(24 * z))
                   .flex_row()
                   .items_center()
                   .text_color(theme.text)
                   .child(controls::display("Inbox", 20)))
        .child(ui::div().id("inbox").flex_1().min_h(ui::px(0)).overflow_y_scroll().child(
            ui::div()
                .w_full()
                .flex_row()
                .justify_center()
                .p_x(ui::px(24 * z))
                .child(std::move(column))));
}
