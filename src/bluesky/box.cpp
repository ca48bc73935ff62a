// The box in which a Bluesky post or reply is written: the input, the characters still allowed
// and the send button, with Cancel for a reply.
#include "api/white_space.h"
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/window.h"
#include "zoom/zoom.h"

// Builds the box afresh from the pane's state, so the counter and the button follow the text when
// the pane is drawn again. `reply` picks the input, the labels and the ids, which keeps the
// elements of the two boxes apart.
ui::AnyElement Velmora::bluesky_box(bool reply, const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const ui::Entity<input::TextInput>& field = reply ? bluesky.reply : bluesky.composer;
    const std::string text = field.read(cx).text();
    const std::int64_t left = bluesky::remaining(text);
    // The same three conditions under which bluesky_post sends nothing. At 310 characters `left`
    // is -10: the counter shows it in the accent colour and the button is disabled.
    const bool disabled = api::trim_white(text).empty() || left < 0 || bluesky.busy;

    ui::Div footer = ui::div()
                         .flex_row()
                         .items_center()
                         .justify_end()
                         .gap(ui::px(12 * z))
                         .child(ui::div()
                                    .id(reply ? "bsky-reply-count" : "bsky-count")
                                    .text_size(ui::px(12 * z))
                                    .text_color(left < 0 ? theme.accent : theme.muted)
                                    .child(std::to_string(left)));
    if (reply) {
        // `child` consumes the div and returns it, so the result has to be assigned back to
        // `footer`.
        footer = std::move(footer).child(
            controls::pill(controls::Quiet, "bsky-reply-cancel", "Cancel", false, theme)
                .on_click(cx.listener(
                    [](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                        // Drops only the reply target; what was typed stays in the reply input.
                        p.bluesky.reply_to.reset();
                        c.notify();
                    })));
    }
    // The listener runs after this function has returned, so it captures `reply` by value. It does
    // not use `text` from this drawing: bluesky_post reads the input again at the click and
    // repeats the checks.
    footer = std::move(footer).child(
        controls::pill(controls::Filled, reply ? "bsky-reply-send" : "bsky-post",
                       reply ? "Reply" : "Post", disabled, theme)
            .on_click(cx.listener([reply](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                          ui::Context<Velmora>& c) { p.bluesky_post(reply, c); })));

    return ui::div()
        .flex_col()
        .gap(ui::px(8 * z))
        .pb(ui::px(16 * z))
        .child(ui::div()
                   .min_h(ui::px(88 * z))
                   .p_y(ui::px(12 * z))
                   .p_x(ui::px(16 * z))
                   .rounded(18 * z)
                   .border(1)
                   .border_color(theme.muted)
                   .text_size(ui::px(16 * z))
                   .child(ui::view(field, window, cx)))
        .child(std::move(footer));
}
