/*
 * Draws the pane's sign-in and session screens from its current fields, keeping no state between
 * calls. The sign-in card follows the alternative held in sign_in.now, and the session column
 * follows connecting, offline and notice. Clicks come back through listeners, which call
 * start_sign_in, load_session or sign_out, or emit an AccountAction for a subscriber to carry out.
 * Those calls change the same fields, so the next draw shows the result. Pixel lengths are
 * multiplied by zoom::LEVEL here, while the numbers given to controls::display are passed on
 * unscaled.
 */
#include <variant>

#include "accounts/accounts.h"
#include "controls/controls.h"
#include "desktop/desktop.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// Shared by both screens under different ids. The click only emits Back: the pane changes none of
// its own fields here, so leaving the screen is up to whoever receives the action.
ui::Div back_pill(const char* id, const Theme& theme, ui::Context<Velmora>& cx) {
    return controls::pill(controls::Quiet, id, "Cancel", false, theme)
        .on_click(
            cx.listener([](Velmora&, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                c.emit(AccountAction{AccountAction::Back{}});
            }));
}

}  // namespace

ui::AnyElement Velmora::render_sign_in(ui::Window&, ui::Context<Velmora>& cx) {
    const Theme& theme = cx.global<Theme>();
    const float z = zoom::LEVEL;
    // now is a variant, so at most one of starting, waiting and message holds; with Idle none of
    // them does. The two pointers refer into sign_in and are good only while this draw runs.
    const bool starting = std::holds_alternative<SignIn::Starting>(sign_in.now);
    const auto* waiting = std::get_if<SignIn::Waiting>(&sign_in.now);
    const auto* message = std::get_if<SignIn::Message>(&sign_in.now);

    ui::Div card =
        ui::div()
            .id("login-card")
            .flex_col()
            .items_center()
            .gap(ui::px(24 * z))
            .max_w(ui::px(420 * z))
            .child(ui::svg("snail.svg").size(ui::px(48 * z)).flex_none().text_color(theme.text))
            .child(controls::display("Velmora", 36).text_color(theme.text));
    // Each builder call consumes the moved card and returns the new one, so the result has to be
    // assigned back before the next child is added.
    if (waiting) {
        card = std::move(card)
                   .child(ui::div()
                              .flex_col()
                              .items_center()
                              .gap(ui::px(8 * z))
                              .child(controls::label("Code", theme))
                              .child(controls::display(waiting->start.code, 24)
                                         .id("login-code")
                                         .text_color(theme.text)))
                   .child(ui::div()
                              .flex_row()
                              .items_center()
                              .gap(ui::px(8 * z))
                              .text_size(ui::px(14 * z))
                              .text_color(theme.muted)
                              .child(controls::running_in(theme.text))
                              .child("Approve in your browser when the codes match."))
                   .child(controls::pill(controls::Outlined, "reopen", "Open the page again", false,
                                         theme)
                              .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&,
                                                       ui::Window&, ui::Context<Velmora>& c) {
                                  // Looks the state up again at click time instead of capturing
                                  // waiting, because the attempt may have ended or been replaced
                                  // since the draw. In that case the click does nothing.
                                  if (auto* w = std::get_if<SignIn::Waiting>(&p.sign_in.now))
                                      (void)c.open_url(w->start.url);
                              })));
    } else if (starting) {
        card = std::move(card).child(
            ui::div().id("login-starting").child(controls::running_in(theme.text)));
    } else {
        // Reached for Idle and Message, the same two states in which start_sign_in accepts a new
        // attempt.
        std::vector<ui::AnyElement> rows = account_rows(theme, cx);
        // Taken before the rows are moved into the list below, because the button's label still
        // needs the answer afterwards.
        const bool saved = !rows.empty();
        if (saved) {
            card = std::move(card).child(ui::div()
                                             .id("saved-accounts")
                                             .flex_col()
                                             .w(ui::px(288 * z))
                                             .max_h(ui::px(168 * z))
                                             .overflow_y_scroll()
                                             .children(std::move(rows)));
        }
        card = std::move(card).child(
            controls::pill(controls::Filled, "sign-in", saved ? "Add an account" : "Sign in", false,
                           theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>& c) { p.start_sign_in(c); })));
    }
    // A running attempt can be cancelled even when there is nowhere else to go; an idle or failed
    // one offers Cancel only if can_go_back says so.
    if (starting || waiting || can_go_back(cx))
        card = std::move(card).child(back_pill("cancel-login", theme, cx));
    // A message comes with the sign-in button drawn above, so the user can read why the last
    // attempt ended and start another at once.
    if (message) {
        card = std::move(card).child(ui::div()
                                         .id("login-message")
                                         .text_size(ui::px(14 * z))
                                         .text_color(theme.accent)
                                         .child(message->text));
    }
    card = std::move(card).child(
        ui::div().text_size(ui::px(12 * z)).text_color(theme.muted).child(base_url));

    // The row is at least as tall as the scroll area, which centres a short card vertically. A
    // taller card stretches the row past that height and the outer div scrolls.
    return ui::div()
        .id("login-scroll")
        .size_full()
        .overflow_y_scroll()
        .child(ui::div()
                   .flex_row()
                   .min_h(ui::percent(100))
                   .items_center()
                   .justify_center()
                   .p_y(ui::px(24 * z))
                   .child(std::move(card)));
}

ui::AnyElement Velmora::render_session(ui::Window&, ui::Context<Velmora>& cx) {
    const Theme& theme = cx.global<Theme>();
    const float z = zoom::LEVEL;
    ui::Div column = ui::div().id("session").flex_col().items_center().gap(ui::px(12 * z));
    // session_loop leaves connecting true between retries while the service is unreachable, so
    // offline changes only the wording beside the spinner. Another failure clears connecting and
    // leads to the notice and the retry button.
    if (connecting) {
        column =
            std::move(column)
                .child(controls::running_in(theme.text))
                .child(offline ? "Can’t reach Velmora. Trying again…" : "Connecting to Velmora…");
    } else {
        // load_session clears the notice and sets connecting, so pressing the button swaps this
        // branch for the spinner on the next draw.
        column =
            std::move(column)
                .child(ui::div().id("session-notice").child(notice.value_or("")))
                .child(
                    controls::pill(controls::Outlined, "session-retry", "Try again", false, theme)
                        .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                                 ui::Context<Velmora>& c) { p.load_session(c); })));
    }
    // Going back takes precedence over the list of accounts. With nowhere to go back to, the list
    // appears only once there is trouble to report, so an ordinary first connection shows neither.
    if (can_go_back(cx)) {
        column = std::move(column).child(back_pill("cancel-connect", theme, cx));
    } else if (offline || notice) {
        column = std::move(column).child(ui::div()
                                             .id("other-accounts")
                                             .flex_col()
                                             .w(ui::px(288 * z))
                                             .max_h(ui::px(128 * z))
                                             .overflow_y_scroll()
                                             .children(account_rows(theme, cx)));
    }
    column = std::move(column).child(
        controls::pill(controls::Quiet, "session-out", "Sign out", false, theme)
            .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                     ui::Context<Velmora>& c) { p.sign_out(c); })));
    return ui::div().size_full().flex_row().items_center().justify_center().child(
        std::move(column));
}
