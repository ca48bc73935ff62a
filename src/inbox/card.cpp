// The card of one approval: what the agent asks, and the buttons that answer it.
#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace {

// "{}-{}": the button's kind, then the approval's uri.
std::string card_id(std::string_view kind, const std::string& uri) {
    // The kind keeps the buttons of one card apart and the uri keeps the cards apart, so two cards
    // on the page give "allow-" plus two different uris.
    return std::string(kind) + "-" + uri;
}

}  // namespace

// Builds the card from top to bottom: header, question, failure text if an answer failed, details
// if there are some, then the buttons. With on_inbox_page the header also names the agent and a
// link to the thread may follow the buttons; without it both are left out.
ui::AnyElement Velmora::approval_card(const api::Approval& approval, bool on_inbox_page,
                                      const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const std::string& uri = approval.uri;
    // An approval is in one of three states here: no entry means unanswered, Pending means an
    // answer is on its way, Failed means the last one did not go through. Pending alone dims the
    // choices, so after a failure the buttons work again for another try.
    auto under_way = inbox.answers.find(uri);
    const bool pending = under_way != inbox.answers.end() &&
                         std::holds_alternative<inbox::Pending>(under_way->second);

    // Every button answers through `answer`, which ignores a click while one is on its way.
    auto answering = [&](bool allowed, bool always) {
        // The approval is captured by value because the click comes long after this call, when a
        // refresh may have replaced the list that the reference points into.
        return cx.listener([approval, allowed, always](Velmora& pane, const ui::ClickEvent&,
                                                       ui::Window&, ui::Context<Velmora>& c) {
            // The two flags encode the choice: Allow is (true, false), Deny is (false, false) and
            // the always button is (true, true).
            pane.answer(approval, allowed, always, c);
        });
    };

    ui::Div header =
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .text_size(ui::px(14 * z))
            .text_color(theme.muted)
            .child(ui::svg("inbox.svg").size(ui::px(16 * z)).flex_none().text_color(theme.text));
    if (on_inbox_page) {
        header = std::move(header)
                     .child(ui::div()
                                .font_family("Comfortaa")
                                .text_color(theme.text)
                                .child(label(approval.agent)))
                     .child("·");
    }
    header = std::move(header).child(approval.sub);

    ui::Div buttons =
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .child(controls::pill(controls::Filled, card_id("allow", uri), "Allow", pending, theme)
                       .on_click(answering(true, false)))
            .child(controls::pill(controls::Outlined, card_id("deny", uri), "Deny", pending, theme)
                       .on_click(answering(false, false)));
    // The label comes with the approval and can be long. The zero minimum width lets the button
    // shrink within the row, so that the text is truncated instead of pushing its neighbours out.
    if (approval.always_label) {
        buttons = std::move(buttons).child(
            ui::div()
                .id(card_id("always", uri))
                .min_w(ui::px(0))
                .p_x(ui::px(8 * z))
                .text_size(ui::px(14 * z))
                .text_color(theme.muted)
                .truncate()
                .when(!pending,
                      [&](ui::Div d) {
                          // The colour is copied into the hover closure, which then does not
                          // depend on the theme reference outliving this call.
                          return std::move(d).cursor_pointer().hover(
                              [c = theme.text](ui::StyleRefinement s) { return s.text_color(c); });
                      })
                .child(*approval.always_label)
                .on_click(answering(true, true)));
    }
    // An approval without a thread has nothing to open. The link does not look at `pending`, so
    // the thread can be opened while an answer is under way.
    if (on_inbox_page && approval.thread) {
        // The empty flex_1 child takes up the spare width and pushes the link to the right edge.
        buttons =
            std::move(buttons)
                .child(ui::div().flex_1())
                .child(
                    ui::div()
                        .id(card_id("open", uri))
                        .flex_none()
                        .text_size(ui::px(14 * z))
                        .text_color(theme.muted)
                        .cursor_pointer()
                        .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                        .child("Open thread")
                        .on_click(cx.listener(
                            [agent = approval.agent, thread = approval.thread](
                                Velmora& pane, const ui::ClickEvent&, ui::Window&,
                                ui::Context<Velmora>& c) { pane.open_in(agent, thread, c); })));
    }

    return ui::div()
        .flex_col()
        .gap(ui::px(12 * z))
        .p(ui::px(16 * z))
        .rounded(18 * z)
        .border(1)
        .border_color(theme.border)
        .child(std::move(header))
        .child(ui::div().text_color(theme.text).child(approval.question))
        .when_some(inbox.error(uri),
                   [&](ui::Div d, const std::string& text) {
                       // inbox.error yields a text for a Failed answer alone, so this line
                       // vanishes as soon as a new attempt makes the entry Pending.
                       return std::move(d).child(
                           ui::div().text_size(ui::px(14 * z)).text_color(theme.muted).child(text));
                   })
        .when(!approval.details.empty(),
              [&](ui::Div d) {
                  // Skipped for empty details, which would otherwise leave a padded, empty box on
                  // the card.
                  return std::move(d).child(ui::div()
                                                .font_family("Menlo")
                                                .text_size(ui::px(13 * z))
                                                .text_color(theme.text)
                                                .bg(theme.surface)
                                                .rounded(12 * z)
                                                .p_x(ui::px(16 * z))
                                                .p_y(ui::px(12 * z))
                                                .child(approval.details));
              })
        .child(std::move(buttons));
}
