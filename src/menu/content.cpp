// What the pane menu shows. For now its main page lists the agents to switch to, or offers to
// attach pictures; the model and permission pages are still to come.
#include "main/shell_state.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace {

ui::AnyElement agent_row(const Velmora& pane, const std::string& id, const Theme& theme,
                         ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::AnyElement status = ui::empty();
    if (auto found = pane.activity.find(id); found != pane.activity.end()) {
        if (found->second == state::Activity::Waiting) {
            status = ui::svg("shell-up.svg")
                         .w(ui::px(26 * z))
                         .h(ui::px(19 * z))
                         .flex_none()
                         .text_color(theme.text);
        } else {
            status = shell_state(found->second, theme.text, theme);
        }
    }
    return ui::div()
        .id(ui::ElementId("agent-" + id))
        .flex_row()
        .items_center()
        .justify_between()
        .gap(ui::px(12 * z))
        .p_x(ui::px(12 * z))
        .p_y(ui::px(8 * z))
        .rounded(10 * z)
        .font_family("Comfortaa")
        .text_size(ui::px(16 * z))
        .text_color(theme.text)
        .cursor_pointer()
        .when(pane.agent == id, [&](ui::Div d) { return std::move(d).bg(theme.pressed); })
        .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
        .on_click(cx.listener([id](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                   ui::Context<Velmora>& c) { p.choose_agent(id, c); }))
        .child(ui::div().min_w(ui::px(0)).truncate().child(pane.label(id)))
        .child(std::move(status));
}

// A plain row of the menu: a label and what a click does.
ui::Div menu_row(const char* id, const char* text, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id(id)
        .h(ui::px(32 * z))
        .flex_none()
        .p_x(ui::px(12 * z))
        .rounded(12 * z)
        .flex_row()
        .items_center()
        .gap(ui::px(8 * z))
        .cursor_pointer()
        .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
        .text_size(ui::px(14 * z))
        .text_color(theme.text)
        .child(text);
}

}  // namespace

ui::AnyElement Velmora::menu_content(PaneMenu::Which which, PaneMenu::Page page, const Theme& theme,
                                     ui::Context<Velmora>& cx) {
    ui::Div column = ui::div().flex_col().flex_none();
    if (page != PaneMenu::Page::Main) return column;
    if (which == PaneMenu::Which::Composer) {
        return std::move(column).child(
            menu_row("attach-images", "Attach images", theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>& c) { p.pick_images(c); })));
    }
    for (const std::string& id : agents)
        column = std::move(column).child(agent_row(*this, id, theme, cx));
    return column;
}
