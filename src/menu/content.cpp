// What the pane menu shows: on its main page the agents to switch to (or the way to attach
// pictures) and the current agent's model and permission mode, on its other pages the models
// with their reasoning levels and the three permission modes.
#include "controls/controls.h"
#include "main/shell_state.h"
#include "main/velmora.h"
#include "menu/modes.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace {

using Page = PaneMenu::Page;

// The row is highlighted while its id is the pane's current agent. The click handler holds its own
// copy of the id, so it does not depend on the list the row was drawn from.
ui::AnyElement agent_row(const Velmora& pane, const std::string& id, const Theme& theme,
                         ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::AnyElement status = ui::empty();
    // An agent without an activity entry keeps the empty element. Waiting has an icon of its own,
    // and the other activities are left to shell_state.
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
    // justify_between pushes the status to the right edge. The label's minimum width of 0 lets it
    // shrink and be truncated, while the waiting icon, being flex_none, keeps its size.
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

// A plain row of the menu, holding its text.
ui::Div menu_row(const char* id, const char* text, const Theme& theme) {
    // The result stays a Div so that callers can go on building it: they add the click, and rows
    // with a hint also add justify_between and a second child.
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

// A row that turns the menu to another of its pages.
ui::Div page_row(const char* id, const char* text, Page to, const Theme& theme,
                 ui::Context<Velmora>& cx) {
    // Only the page is written and the menu stays open; the notify then has the new page drawn.
    return menu_row(id, text, theme)
        .on_click(cx.listener(
            [to](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                // The menu may have been closed since this row was drawn, and there is then no
                // page to set.
                if (!p.menu) return;
                p.menu->page = to;
                c.notify();
            }));
}

// Shows a row's current value in the muted colour. Its minimum width of 0 lets a long model name
// be cut short instead of widening the row.
ui::AnyElement hint(std::string text, const Theme& theme) {
    return ui::div().min_w(ui::px(0)).text_color(theme.muted).truncate().child(std::move(text));
}

// A model without a name is shown by its id, both in the list and in the hint on the main page.
std::string model_name(const api::PickerModel& model) {
    return model.name.empty() ? model.id : model.name;
}

// Takes 9 units of height before zoom: the line of 1 and a margin of 4 on either side.
ui::AnyElement divider(const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div().flex_none().h(ui::px(1 * z)).m_y(ui::px(4 * z)).bg(theme.surface_strong);
}

// top and bottom are given before zoom and scaled here: 8 and 4 become 12 and 6 at a zoom of 1.5.
ui::AnyElement caption(const std::string& text, const Theme& theme, float top, float bottom) {
    const float z = zoom::LEVEL;
    return ui::div()
        .flex_none()
        .p_x(ui::px(8 * z))
        .pt(ui::px(top * z))
        .pb(ui::px(bottom * z))
        .child(controls::label(text, theme));
}

// Adds the way back, then the reasoning levels of the current model, then the models by group.
// Both kinds of choice go through set_model, which takes a model or a level and leaves the other
// absent. Highlights come from the picker, not from the click, so they move only once the picker
// holds the new choice.
ui::Div model_page(const Velmora& pane, ui::Div column, const Theme& theme,
                   ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    column =
        std::move(column).child(page_row("back-model", "\u2039  Model", Page::Main, theme, cx));
    // Without a picker the page has just its back row, so the user can still leave it.
    if (!pane.picker) return column;
    const api::PickerModel& current = pane.picker->current;
    // The levels belong to the current model; one that has none gets neither the caption nor an
    // empty row of chips.
    if (!current.levels.empty()) {
        ui::Div chips = ui::div()
                            .flex_none()
                            .flex_row()
                            .flex_wrap()
                            .gap(ui::px(4 * z))
                            .p_x(ui::px(8 * z))
                            .pb(ui::px(8 * z));
        for (std::size_t i = 0; i < current.levels.size(); ++i) {
            const std::string& level = current.levels[i];
            const bool chosen = current.reasoning == level;
            // Chips are keyed by position, "lvl-0", "lvl-1" and so on, so their ids do not depend
            // on the level's text. The click passes no model, which makes set_model keep this page
            // open. It captures a copy of the level, since the picker it came from may be replaced
            // before the click.
            chips = std::move(chips).child(
                ui::div()
                    .id(ui::ElementId("lvl-" + std::to_string(i)))
                    .h(ui::px(26 * z))
                    .flex_none()
                    .flex_row()
                    .items_center()
                    .p_x(ui::px(8 * z))
                    .rounded_full()
                    .cursor_pointer()
                    .border(1)
                    .border_color(chosen ? theme.text : theme.border)
                    .text_color(chosen ? theme.text : theme.muted)
                    .text_size(ui::px(12 * z))
                    .on_click(cx.listener(
                        [level](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                ui::Context<Velmora>& c) { p.set_model(std::nullopt, level, c); }))
                    .child(level));
        }
        column = std::move(column).child(caption("Reasoning", theme, 4, 4)).child(std::move(chips));
    }
    for (const api::PickerGroup& group : pane.picker->groups) {
        column = std::move(column).child(caption(group.label, theme, 8, 4));
        for (const api::PickerModel& model : group.models) {
            // Provider and id must both match, because two providers may offer a model under the
            // same id.
            const bool chosen = model.provider == current.provider && model.id == current.id;
            // The element id includes the group label as well, so a model listed in two groups
            // gets two distinct rows. Picking one passes a model without a level, and set_model
            // then closes the menu.
            column = std::move(column).child(
                ui::div()
                    .id(ui::ElementId("m-" + group.label + "-" + model.provider + "-" + model.id))
                    .flex_none()
                    .flex_row()
                    .items_center()
                    .justify_between()
                    .p_x(ui::px(8 * z))
                    .p_y(ui::px(6 * z))
                    .rounded(10 * z)
                    .text_size(ui::px(14 * z))
                    .text_color(theme.text)
                    .cursor_pointer()
                    .when(chosen, [&](ui::Div d) { return std::move(d).bg(theme.pressed); })
                    .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                    .on_click(cx.listener(
                        [choice = api::ModelChoice{model.provider, model.id}](
                            Velmora& p, const ui::ClickEvent&, ui::Window&,
                            ui::Context<Velmora>& c) { p.set_model(choice, std::nullopt, c); }))
                    .child(ui::div().min_w(ui::px(0)).truncate().child(model_name(model)))
                    .when(chosen, [&](ui::Div d) {
                        // The tick is a second child, so the row's justify_between places it at
                        // the right edge; rows that are not chosen have the name alone.
                        return std::move(d).child(ui::svg("copied.svg")
                                                      .size(ui::px(14 * z))
                                                      .flex_none()
                                                      .text_color(theme.text));
                    }));
        }
    }
    return column;
}

// Lists the modes in the order of kModes, each with its label and description. A click goes to
// set_mode, which closes the menu and shows the new mode at once, before the request has been
// answered.
ui::Div permissions_page(const Velmora& pane, ui::Div column, const Theme& theme,
                         ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    column = std::move(column).child(
        page_row("back-permissions", "\u2039  Permissions", Page::Main, theme, cx));
    // Ask is marked when there is no agent or its mode is not known, the same fallback that
    // set_mode uses for the previous mode.
    state::Permissions current = state::Permissions::Ask;
    if (pane.agent) {
        if (auto found = pane.modes.find(*pane.agent); found != pane.modes.end())
            current = found->second;
    }
    // The element id is built from the mode's word, so it stays the same if the modes are
    // reordered.
    for (const permission::Mode& mode : permission::kModes) {
        column = std::move(column).child(
            ui::div()
                .id(ui::ElementId("mode-" + std::string(state::word(mode.mode))))
                .flex_none()
                .flex_col()
                .p_x(ui::px(12 * z))
                .p_y(ui::px(8 * z))
                .rounded(10 * z)
                .cursor_pointer()
                .when(mode.mode == current,
                      [&](ui::Div d) { return std::move(d).bg(theme.pressed); })
                .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                .on_click(
                    cx.listener([m = mode.mode](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                                ui::Context<Velmora>& c) { p.set_mode(m, c); }))
                .child(ui::div().text_size(ui::px(14 * z)).text_color(theme.text).child(mode.label))
                .child(ui::div()
                           .text_size(ui::px(12 * z))
                           .text_color(theme.muted)
                           .child(mode.description)));
    }
    return column;
}

}  // namespace

// Builds one page into a fresh column on each call. The Model and Permissions pages return early
// and ignore `which`, so they are the same for either menu; only the main page differs between the
// composer and the other menu.
ui::AnyElement Velmora::menu_content(PaneMenu::Which which, PaneMenu::Page page, const Theme& theme,
                                     ui::Context<Velmora>& cx) {
    ui::Div column = ui::div().flex_col().flex_none();
    if (page == Page::Model) return model_page(*this, std::move(column), theme, cx);
    if (page == Page::Permissions) return permissions_page(*this, std::move(column), theme, cx);

    if (which == PaneMenu::Which::Composer) {
        column = std::move(column).child(
            menu_row("attach-images", "Attach images", theme)
                .on_click(cx.listener([](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                         ui::Context<Velmora>& c) { p.pick_images(c); })));
    } else {
        // Rows follow the order of `agents`; an empty list leaves this part of the menu empty.
        for (const std::string& id : agents)
            column = std::move(column).child(agent_row(*this, id, theme, cx));
    }
    // Separates the rows above from the settings of the current agent, so it is left out when
    // there is none.
    if (agent) column = std::move(column).child(divider(theme));
    // The Model row depends on the picker alone: it appears once one is loaded, with the current
    // model's name as its hint.
    if (picker) {
        column = std::move(column).child(page_row("model", "Model", Page::Model, theme, cx)
                                             .justify_between()
                                             .child(hint(model_name(picker->current), theme)));
    }
    // Without an agent the search yields end(), which hides the row just as an unknown mode does.
    // The main page thus shows no permission until one is recorded, whereas permissions_page falls
    // back to Ask.
    if (auto found = agent ? modes.find(*agent) : modes.end(); found != modes.end()) {
        column = std::move(column).child(
            page_row("permissions", "Permissions", Page::Permissions, theme, cx)
                .justify_between()
                .child(hint(permission::of(found->second).label, theme)));
    }
    return column;
}
