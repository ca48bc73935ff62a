// What the pane menu shows. For now its main page lists the agents to switch to; the model and
// permission pages are still to come.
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

}  // namespace

ui::AnyElement Velmora::menu_content(PaneMenu::Which which, PaneMenu::Page page, const Theme& theme,
                                     ui::Context<Velmora>& cx) {
    ui::Div column = ui::div().flex_col().flex_none();
    if (which != PaneMenu::Which::Agent || page != PaneMenu::Page::Main) return column;
    for (const std::string& id : agents)
        column = std::move(column).child(agent_row(*this, id, theme, cx));
    return column;
}
