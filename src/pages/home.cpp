// The Home page: the service's greeting, the approvals waiting, the agent's ideas and the
// composer that starts a new thread.
#include <variant>

#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// The kind comes before the uri because one approval has three clickable parts, the question,
// "Allow" and "Deny", which need different ids.
ui::ElementId home_id(const char* what, const std::string& uri) {
    return ui::ElementId(std::string("home-") + what + "-" + uri);
}

// A row of the Home page's lists: approvals and ideas.
ui::Div home_row(const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .flex_row()
        .items_start()
        .gap(ui::px(12 * z))
        .p_y(ui::px(12 * z))
        .border_b(1)
        .border_color(theme.surface_strong);
}

// Draws one approval with its question, its details, a failure if there is one, and the two answer
// buttons. The state of the answer is looked up in the pane's inbox by the approval's uri, so the
// row itself keeps none.
ui::AnyElement approval_row(const api::Approval& approval, const Velmora& pane, const Theme& theme,
                            ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    auto answer = pane.inbox.answers.find(approval.uri);
    // No entry means not answered yet, and an entry of another kind means the request is no longer
    // under way; in both cases the buttons are drawn as not pending.
    const bool pending = answer != pane.inbox.answers.end() &&
                         std::holds_alternative<inbox::Pending>(answer->second);
    // Makes the handler of either button. The approval is captured by value, because the inbox's
    // list can change between drawing the row and the click.
    auto answering = [&](bool allowed) {
        return cx.listener([approval, allowed](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                               ui::Context<Velmora>& c) {
            p.answer(approval, allowed, false, c);
        });
    };

    // The question alone opens the conversation, so a click elsewhere in the row does not leave
    // the page.
    ui::Div text =
        ui::div()
            .flex_1()
            .min_w(ui::px(0))
            .flex_col()
            .gap(ui::px(8 * z))
            .child(ui::div()
                       .id(home_id("q", approval.uri))
                       .text_color(theme.text)
                       .cursor_pointer()
                       .on_click(cx.listener(
                           [agent = approval.agent, thread = approval.thread](
                               Velmora& p, const ui::ClickEvent&, ui::Window&,
                               ui::Context<Velmora>& c) { p.open_in(agent, thread, c); }))
                       .child(approval.question))
            .child(ui::div().text_size(ui::px(14 * z)).text_color(theme.muted).child(approval.sub));
    // The failure goes between the details and the buttons, which stay in place below it.
    if (auto failure = pane.inbox.error(approval.uri)) {
        text = std::move(text).child(
            ui::div().text_size(ui::px(14 * z)).text_color(theme.muted).child(*failure));
    }
    text = std::move(text).child(
        ui::div()
            .flex_row()
            .gap(ui::px(8 * z))
            .child(controls::pill(controls::Filled, home_id("allow", approval.uri), "Allow",
                                  pending, theme)
                       .on_click(answering(true)))
            .child(controls::pill(controls::Quiet, home_id("deny", approval.uri), "Deny", pending,
                                  theme)
                       .on_click(answering(false))));

    // The icon is pushed down 3 px because the row aligns its children at the top, and the first
    // line of text sits a little lower than its box.
    return home_row(theme)
        .child(ui::svg("inbox.svg")
                   .size(ui::px(20 * z))
                   .mt(ui::px(3 * z))
                   .flex_none()
                   .text_color(theme.text))
        .child(std::move(text));
}

// The whole row is the click target here, unlike an approval's. Its id comes from the position in
// the list, so it names a place and not a particular idea.
ui::AnyElement idea_row(std::size_t index, const api::Idea& idea, const Theme& theme,
                        ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div text = ui::div().flex_1().min_w(ui::px(0)).flex_col().child(
        ui::div().text_color(theme.text_soft).child(idea.text));
    // The second line is left out when empty, so that it takes no space.
    if (!idea.sub.empty()) {
        text = std::move(text).child(
            ui::div().text_size(ui::px(14 * z)).text_color(theme.muted).child(idea.sub));
    }
    return home_row(theme)
        .id(ui::ElementId("idea-" + std::to_string(index)))
        .cursor_pointer()
        .hover([c = theme.hover](ui::StyleRefinement s) { return s.bg(c); })
        .on_click(cx.listener([idea](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                     ui::Context<Velmora>& c) { p.use_idea(idea, w, c); }))
        .child(ui::svg("chat.svg")
                   .size(ui::px(16 * z))
                   .mt(ui::px(3 * z))
                   .flex_none()
                   .text_color(theme.muted))
        .child(std::move(text));
}

}  // namespace

void Velmora::use_idea(const api::Idea& idea, ui::Window& window, ui::Context<Velmora>& cx) {
    // An idea that belongs to a thread opens that thread and leaves the composer alone. The others
    // only fill in the composer; the user still has to send.
    if (idea.thread) {
        page = View::Threads;
        open_at(*idea.thread, false, cx);
        return;
    }
    // Text already typed is kept, with the idea on a new line below it: "Hello" and "Plan my week"
    // become "Hello\nPlan my week". An empty composer gets the idea with no leading line break.
    const std::string now = composer.read(cx).text();
    const std::string text = now.empty() ? idea.text : now + "\n" + idea.text;
    composer.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        input.set_text(text, window, icx);
    });
    // The focus moves to the composer so that the user can edit the text or send it straight away.
    composer.read(cx).focus_handle.focus(window);
    cx.notify();
}

// Builds the page from two sources that arrive separately: `home` with the greeting and the ideas,
// and the inbox with the approvals. Approvals can therefore be shown while the rest is still
// loading.
ui::AnyElement Velmora::render_home(const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Until `home` has loaded the greeting is empty, but its element is there already, and the
    // sections below are added after it.
    ui::Div content = ui::div()
                          .flex_col()
                          .gap(ui::px(8 * z))
                          .child(controls::display(home ? home->greeting : "", 36)
                                     .text_color(theme.text)
                                     .mb(ui::px(24 * z)));

    // With no approvals the whole section is left out, its heading and inbox button included. The
    // caption follows the count: one gives "Approval request · 1", three give "Approval requests ·
    // 3".
    if (const std::size_t n = inbox.approvals.size(); n > 0) {
        const std::string caption = std::string(n == 1 ? "Approval request" : "Approval requests") +
                                    " · " + std::to_string(n);
        content = std::move(content).child(
            ui::div()
                .flex_row()
                .items_center()
                .justify_between()
                .child(controls::label(caption, theme))
                .child(controls::pill(controls::Outlined, "open-inbox", "Open Inbox", false, theme)
                           .on_click(cx.listener(
                               [](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                  ui::Context<Velmora>& c) { p.show(View::Inbox, c); }))));
        for (const api::Approval& approval : inbox.approvals)
            content = std::move(content).child(approval_row(approval, *this, theme, cx));
    }

    // An unset `home` means still loading. Once it is loaded, an empty list of ideas adds nothing,
    // not even the heading.
    if (!home) {
        content = std::move(content).child(loading_note(theme));
    } else if (!home->ideas.empty()) {
        ui::Div ideas = ui::div()
                            .id("ideas")
                            .mt(ui::px(24 * z))
                            .flex_col()
                            .child(controls::label("Ideas", theme));
        for (std::size_t i = 0; i < home->ideas.size(); ++i)
            ideas = std::move(ideas).child(idea_row(i, home->ideas[i], theme, cx));
        content = std::move(content).child(std::move(ideas));
    }

    const std::string placeholder = "Message " + (agent ? label(*agent) : std::string());
    // The title bar and the composer stay in place while page_body, between them, takes the
    // remaining height and scrolls. The minimum height of 0 is needed here too, or long content
    // would stretch the page and push the composer out of view.
    return ui::div()
        .id("home-page")
        .flex_1()
        .min_h(ui::px(0))
        .flex_col()
        .child(controls::titlebar(ui::div().id("home-top"))
                   .h(ui::px(64 * z))
                   .flex_none()
                   .flex_row()
                   .items_center()
                   .p_x(ui::px(24 * z))
                   .child(controls::display("Home", 20).text_color(theme.text)))
        .child(page_body("home", std::move(content)))
        .child(composer_box(placeholder, theme, window, cx));
}
