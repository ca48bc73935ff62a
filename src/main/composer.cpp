/*
 * Builds the bottom area of a pane afresh on each call, from the pane's state as it stands then.
 * composer_box stacks up to three rows: the dictation note unless voice is idle, the attachments
 * if there are some, and the input row. The row's trailing buttons follow from flags that offer()
 * works out once per call, while the click handlers receive the pane anew and change it or hand
 * over to other functions. Lengths are scaled by zoom::LEVEL, apart from the one-pixel borders.
 */
#include <variant>

#include "api/white_space.h"
#include "controls/controls.h"
#include "main/composer_tip.h"
#include "main/menu_button.h"
#include "main/pieces.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/image.h"
#include "ui/overlay.h"
#include "ui/svg.h"
#include "ui/tooltip.h"
#include "ui/window.h"
#include "voice/dictation.h"
#include "zoom/zoom.h"

namespace {

// What the composer offers, from the pane's state.
struct Offer {
    // The flags are not exclusive as a set: dictate can stand beside stop or send. Stop and send
    // cannot occur together, since one needs has_text to be false and the other needs it true.
    bool dictate = false;
    bool finish = false;
    bool stop = false;
    bool send = false;
};

// With an agent chosen, voice free, a run going on the Threads page and no text, this gives
// dictate and stop. Once there is text, stop gives way to send and dictate stays.
Offer offer(const Velmora& pane) {
    const bool has_text = pane.composer_has_text;
    // A run counts only on the Threads page; on another page Stop is not offered even while
    // following still holds a run.
    const bool running = pane.following.run() != nullptr && pane.page == View::Threads;
    const bool free = !pane.voice.busy();
    // Null when voice is in another state, so the finish flag has to test the pointer before it
    // reads started.
    const auto* recording = std::get_if<voice::Recording>(&pane.voice.now);
    return {
        .dictate = pane.agent.has_value() && free,
        .finish = recording != nullptr && recording->started,
        .stop = !has_text && free && running,
        .send = has_text && pane.agent.has_value() && free,
    };
}

// Leaves the click to the caller: the plus button gets its action from toggles_menu, the
// microphone from its own on_click. The 20 px icon sits centred in the 32 px circle, which leaves
// 6 px on each side at zoom 1. The hover closure copies the colour, so it does not depend on the
// theme reference after this returns.
ui::Div round_button(const char* id, const char* icon, const char* tip, const Theme& theme,
                     ui::Window& window) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id(id)
        .size(ui::px(32 * z))
        .flex_none()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded_full()
        .cursor_pointer()
        .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
        .tooltip(composer_hint(tip, window))
        .child(ui::svg(icon).size(ui::px(20 * z)).flex_none().text_color(theme.text_soft));
}

// The dictation's line above the composer: what it is doing, with Cancel while it listens and
// Dismiss under a failure.
ui::AnyElement dictation_note(const voice::Voice& voice, const Theme& theme,
                              ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    std::string text;
    ui::Hsla color = theme.muted;
    // Stays null while the microphone starts and during transcribing; the note is then returned
    // without a button.
    const char* button = nullptr;
    if (const auto* recording = std::get_if<voice::Recording>(&voice.now)) {
        text = recording->started ? "Listening…" : "Starting microphone…";
        if (recording->started) button = "Cancel";
    } else if (std::holds_alternative<voice::Transcribing>(voice.now)) {
        text = "Transcribing…";
    } else if (const auto* failed = std::get_if<voice::Failed>(&voice.now)) {
        text = failed->message;
        color = theme.accent;
        button = "Dismiss";
    }
    ui::Div note = ui::div()
                       .id("voice-note")
                       .w_full()
                       .max_w(ui::px(640 * z))
                       .flex_row()
                       .items_center()
                       .gap(ui::px(8 * z))
                       .child(ui::div()
                                  .flex_1()
                                  .min_w(ui::px(0))
                                  .text_size(ui::px(14 * z))
                                  .text_color(color)
                                  .child(std::move(text)));
    if (!button) return note;
    return std::move(note).child(
        controls::pill(controls::Quiet, "cancel-voice", button, false, theme)
            .on_click(cx.listener(
                [](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                    // One handler serves both labels, so it goes by the state at the time of the
                    // click. Busy voice goes through the pane's own stop, as the Stop pill does.
                    // Otherwise voice is stopped directly, and since that call is given no
                    // context, the redraw must be asked for here.
                    if (p.voice.busy()) return p.stop(c);
                    p.voice.stop();
                    c.notify();
                })));
}

ui::AnyElement attachment_row(const Velmora& pane, const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div row =
        ui::div().id("attachments").w_full().max_w(ui::px(640 * z)).flex_row().gap(ui::px(8 * z));
    // Chips and their remove buttons carry the index in their ids, which keeps them distinct
    // within the row.
    for (std::size_t i = 0; i < pane.attachments.size(); ++i) {
        row = std::move(row).child(
            ui::div()
                .id(ui::ElementId("chip", i))
                .relative()
                .size(ui::px(56 * z))
                .rounded(12 * z)
                .overflow_hidden()
                .border(1)
                .border_color(theme.border)
                .child(ui::img(pane.attachments[i])
                           .size_full()
                           .rounded(12 * z)
                           .object_fit(ui::ObjectFit::Cover))
                .child(ui::div()
                           .id(ui::ElementId("unattach", i))
                           .absolute()
                           .top(ui::px(2 * z))
                           .right(ui::px(2 * z))
                           .size(ui::px(18 * z))
                           .flex_row()
                           .items_center()
                           .justify_center()
                           .rounded_full()
                           .bg(theme.background)
                           .border(1)
                           .border_color(theme.border)
                           .cursor_pointer()
                           .on_click(cx.listener([i](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                                     ui::Context<Velmora>& c) {
                               // The index was fixed when the row was drawn, and the list may have
                               // shrunk since: with chips 0 to 2 drawn and two images left, a
                               // click on chip 2 does nothing. After an erase the later images
                               // move down one place, so the redraw is needed to give the handlers
                               // their new indexes.
                               if (i < p.attachments.size()) {
                                   p.attachments.erase(p.attachments.begin() +
                                                       static_cast<std::ptrdiff_t>(i));
                                   c.notify();
                               }
                           }))
                           .child(ui::svg("x.svg").size(ui::px(8 * z)).text_color(theme.text))));
    }
    return row;
}

// The composer menu: upwards from the plus button, above everything in the window, the other
// way when there is no room; a press outside closes it.
ui::AnyElement plus_menu(Velmora& pane, const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Needs pane.menu to hold a value, because its page is read below; composer_box calls this
    // only after checking that. The panel's bottom-left corner goes 8 px above the plus wrapper's
    // top edge, 12 px at zoom 1.5.
    ui::Div menu =
        pieces::menu_panel("plus-menu", theme)
            .on_mouse_down_out(cx.listener(
                [](Velmora& p, const ui::MouseDownEvent&, ui::Window&, ui::Context<Velmora>& c) {
                    // Checked again at the press, since the menu may by then be gone or be a
                    // different one, which this handler must leave open.
                    if (p.menu && p.menu->which == PaneMenu::Which::Composer) {
                        p.menu.reset();
                        c.notify();
                    }
                }))
            .child(pane.menu_content(PaneMenu::Which::Composer, pane.menu->page, theme, cx));
    // The overlay's point is the plus wrapper's top-left corner.
    return ui::div().absolute().top(ui::px(0)).left(ui::px(0)).child(
        ui::deferred(ui::anchored()
                         .anchor(ui::Corner::BottomLeft)
                         .offset({0, -8 * z})
                         .switch_anchor()
                         .child(std::move(menu))));
}

}  // namespace

ui::AnyElement Velmora::composer_box(const std::string& placeholder, const Theme& theme,
                                     ui::Window& window, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    composer.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>&) {
        input.set_placeholder(placeholder);
    });
    // Read once, so that the buttons below all follow the same state.
    const Offer shown = offer(*this);
    const bool composer_menu = menu && menu->which == PaneMenu::Which::Composer;

    // The menu's absolute point is measured from this relative wrapper. The menu hangs on the
    // wrapper and not on the button, so it is no child of the element that toggles it.
    ui::Div plus = ui::div()
                       .id("plus-wrap")
                       .relative()
                       .flex_none()
                       .child(toggles_menu(round_button("attach", "plus.svg",
                                                        "Attach images and more", theme, window),
                                           PaneMenu::Which::Composer, cx));
    if (composer_menu) plus = std::move(plus).child(plus_menu(*this, theme, cx));

    // Takes the width that the buttons leave. One 22 px line plus 5 px above and below makes 32
    // px, the height of the round buttons, so a one-line draft lines up with them.
    ui::Div field = ui::div()
                        .id("composer")
                        .flex_1()
                        .min_w(ui::px(0))
                        .p_y(ui::px(5 * z))
                        .child(ui::view(composer, window, cx));

    // Children are aligned to the end, so the buttons stay at the bottom edge when the draft grows
    // taller. With one line beside the round buttons the row is 8 + 32 + 8 = 48 px high, and the
    // 24 px radius then makes its ends half circles.
    ui::Div input_row = ui::div()
                            .id("composer-row")
                            .w_full()
                            .max_w(ui::px(640 * z))
                            .p(ui::px(8 * z))
                            .gap(ui::px(8 * z))
                            .flex_row()
                            .items_end()
                            .rounded(24 * z)
                            .bg(theme.pressed)
                            .text_size(ui::px(16 * z))
                            .line_height(ui::px(22 * z))
                            .text_color(theme.text)
                            .child(std::move(plus))
                            .child(std::move(field));
    // The trailing buttons are appended in this order, so the microphone stands to the left of
    // Stop or Send.
    if (shown.dictate)
        input_row = std::move(input_row).child(
            round_button("dictate", "mic.svg", "Dictate a draft · Uses Velmora credit", theme,
                         window)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                         ui::Context<Velmora>& c) { voice::dictate(p, w, c); })));
    if (shown.finish)
        input_row = std::move(input_row).child(
            controls::pill(controls::Filled, "finish-voice", "Done", false, theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>&) { voice::finish_dictation(p); })));
    if (shown.stop)
        input_row = std::move(input_row).child(
            controls::pill(controls::Outlined, "stop", "Stop", false, theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>& c) { p.stop(c); })));
    if (shown.send)
        input_row = std::move(input_row).child(
            controls::pill(controls::Filled, "send", "Send", false, theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>& c) { p.send(c); })));

    // The column centres its rows, each capped at 640 px, so note, thumbnails and input share the
    // same edges. A row with nothing to show is not added, which also spares its 8 px gap.
    return ui::div()
        .id("composer-box")
        .w_full()
        .flex_col()
        .items_center()
        .pl(ui::px(24 * z))
        .pr(ui::px(24 * z))
        .pt(ui::px(12 * z))
        .pb(ui::px(24 * z))
        .gap(ui::px(8 * z))
        .when(!voice.idle(),
              [&](ui::Div d) { return std::move(d).child(dictation_note(voice, theme, cx)); })
        .when(!attachments.empty(),
              [&](ui::Div d) { return std::move(d).child(attachment_row(*this, theme, cx)); })
        .child(std::move(input_row));
}
