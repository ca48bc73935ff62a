/*
 * Builds the pane's title bar: on the left the agent switcher, a slash and the page title, on the
 * right whatever controls apply. render_header works from the pane's current state on each call,
 * and the handlers it attaches act on the pane later, either closing the menu or calling the
 * pane's own methods. Without a given title the bar belongs to the open thread: it shows what
 * thread_title finds and adds the split and new-thread buttons.
 */
#include "controls/controls.h"
#include "main/menu_button.h"
#include "main/pieces.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/overlay.h"
#include "ui/window.h"
#include "zoom/zoom.h"

// Falls back to the id itself, so an agent without a stored label still shows something. The
// lookup uses find, which adds no entry for an unknown id.
std::string Velmora::label(const std::string& agent_id) const {
    auto found = labels.find(agent_id);
    return found != labels.end() ? found->second : agent_id;
}

namespace {

// The title of the Threads page: the open thread's name once the list knows it.
std::string thread_title(const Velmora& pane) {
    if (!pane.thread) return "New thread";
    // An entry with an empty name is passed over like a missing one, so both end in the plain
    // "Thread" below.
    for (const api::ThreadInfo& info : pane.threads)
        if (info.rkey == *pane.thread && !info.name.empty()) return info.name;
    return "Thread";
}

}  // namespace

ui::AnyElement Velmora::render_header(const std::optional<std::string>& title, const Theme& theme,
                                      ui::Window& window, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const bool agent_menu = menu && menu->which == PaneMenu::Which::Agent;

    ui::Div switcher = toggles_menu(
        ui::div()
            .id("switcher")
            .flex_row()
            .items_center()
            .gap(ui::px(4 * z))
            .cursor_pointer()
            .text_color(theme.text)
            .child(controls::display(agent ? label(*agent) : "No agent", 20)
                       .min_w(ui::px(0))
                       .truncate())
            .child(ui::div().text_size(ui::px(14 * z)).text_color(theme.muted).child("▾")),
        PaneMenu::Which::Agent, cx);

    // The menu becomes a child of this wrapper rather than of the switcher, and its absolute point
    // is the wrapper's corner. The wrapper does not shrink but is capped at 60 percent, so a long
    // agent name is cut off there and the page title keeps some room.
    ui::Div wrapper = ui::div()
                          .id("switcher-wrap")
                          .relative()
                          .min_w(ui::px(0))
                          .flex_none()
                          .max_w(ui::percent(60))
                          .child(std::move(switcher));
    if (agent_menu) {
        // Drawn above the whole window, its top 36 px below the wrapper's top; where the window
        // leaves no room it opens the other way.
        wrapper = std::move(wrapper).child(
            ui::div().absolute().top(ui::px(0)).left(ui::px(0)).child(ui::deferred(
                ui::anchored()
                    .offset({0, 36 * z})
                    .child(
                        pieces::menu_panel("agent-menu", theme)
                            .on_mouse_down_out(
                                cx.listener([](Velmora& p, const ui::MouseDownEvent&, ui::Window&,
                                               ui::Context<Velmora>& c) {
                                    // A press outside closes only the agent menu; if another menu
                                    // has taken its place by then, that one stays.
                                    if (p.menu && p.menu->which == PaneMenu::Which::Agent) {
                                        p.menu.reset();
                                        c.notify();
                                    }
                                }))
                            .child(menu_content(PaneMenu::Which::Agent, menu->page, theme, cx))))));
    }

    ui::Div right = ui::div().flex_row().items_center().gap(ui::px(12 * z)).flex_none();
    const ui::Size viewport = window.viewport_size();
    // The result can be empty, which tests false; adding nothing then avoids a stray 12 px gap in
    // the group.
    if (ui::AnyElement jobs = kiln_control(theme, viewport.width, viewport.height, window, cx))
        right = std::move(right).child(std::move(jobs));
    if (offline) {
        right = std::move(right).child(ui::div()
                                           .id("offline")
                                           .flex_row()
                                           .items_center()
                                           .h(ui::px(22 * z))
                                           .p_x(ui::px(8 * z))
                                           .rounded_full()
                                           .border(1)
                                           .border_color(theme.border)
                                           .text_size(ui::px(12 * z))
                                           .text_color(theme.muted)
                                           .child("Offline · trying again"));
    }
    if (!title) {
        // The host is tested first, so a pane that has one reads "Threads" whatever its split_open
        // says. Without a host the label follows split_open.
        const char* split_label = host ? "Threads" : split_open ? "Hide split" : "Split";
        right =
            std::move(right)
                .child(controls::pill(controls::Quiet, "split", split_label, false, theme)
                           .occlude()
                           .on_click(
                               cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                              ui::Context<Velmora>& c) { p.split_control(w, c); })))
                .child(controls::pill(controls::Outlined, "new-thread", "New thread", false, theme)
                           .occlude()
                           .on_click(
                               cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                              ui::Context<Velmora>& c) { p.new_thread(w, c); })));
    }

    // The two groups are pushed to opposite ends. The left one may shrink and the right one may
    // not, so in a narrow window the page title is truncated before the buttons lose width.
    return controls::titlebar(ui::div().id("titlebar"))
        .h(ui::px(64 * z))
        .flex_none()
        .p_x(ui::px(24 * z))
        .flex_row()
        .items_center()
        .justify_between()
        .child(ui::div()
                   .flex_row()
                   .items_center()
                   .gap(ui::px(12 * z))
                   .min_w(ui::px(0))
                   .mr(ui::px(8 * z))
                   .child(std::move(wrapper))
                   .child(ui::div().text_color(theme.faint).child("/"))
                   .child(ui::div()
                              .id("page-title")
                              .min_w(ui::px(0))
                              .text_size(ui::px(16 * z))
                              .text_color(theme.text_soft)
                              .overflow_hidden()
                              .truncate()
                              .child(title ? *title : thread_title(*this))))
        .child(std::move(right));
}
