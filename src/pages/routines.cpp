// The Routines page: the current agent's routines with their schedule, their last run and a
// switch that turns each on or off.
#include "api/ago.h"
#include "controls/controls.h"
#include "main/text.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "zoom/zoom.h"

namespace {

// Builds one row: name, facts and the first line of the goal on the left, the switch on the right.
// Nothing is changed here; the click handlers run later against the pane, so they hold copies of
// the values they need and not references into the routine.
ui::AnyElement routine_row(const api::Routine& routine, const Theme& theme,
                           ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div facts = ui::div()
                        .flex_row()
                        .items_center()
                        .gap(ui::px(8 * z))
                        .text_size(ui::px(14 * z))
                        .text_color(theme.muted)
                        .child(routine.when);
    // A routine that has never run has no last run, and its facts line then ends after the
    // schedule.
    if (const auto& last = routine.last_run) {
        // The element id is made from the routine's key, so the links of different rows stay
        // apart, and the "last-" prefix keeps this one distinct from the same row's switch, which
        // uses "on-".
        facts = std::move(facts).child("·").child(
            ui::div()
                .id(ui::ElementId("last-" + routine.rkey))
                .underline(ui::Underline{.thickness = 1})
                .cursor_pointer()
                .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                .on_click(
                    cx.listener([thread = last->thread](Velmora& p, const ui::ClickEvent&,
                                                        ui::Window&, ui::Context<Velmora>& c) {
                        // The link leaves the Routines page, so the pane is switched to Threads
                        // before the run's thread is opened in it. The false matches what the
                        // palette passes when there are no words to find in the thread.
                        p.page = View::Threads;
                        p.open_at(thread, false, c);
                    }))
                .child("Last ran " + api::ago(last->created_at)));
        // This is shown only next to a last run, since the status belongs to that run and not to
        // the routine.
        if (last->status == state::Activity::Waiting) {
            facts = std::move(facts).child("·").child(
                ui::div().text_color(theme.text).child("Waiting for you"));
        }
    }
    // The left column may grow and, with its minimum width of 0, also shrink below its content's
    // width, so a long goal does not push the switch out of the row. The switch's handler keeps
    // the state that was drawn and asks for its opposite: a row drawn as on asks for off, and a
    // second click before the next redraw asks for off again.
    return ui::div()
        .flex_row()
        .items_start()
        .justify_between()
        .gap(ui::px(16 * z))
        .p_y(ui::px(16 * z))
        .border_b(1)
        .border_color(theme.surface_strong)
        .child(ui::div()
                   .flex_1()
                   .min_w(ui::px(0))
                   .flex_col()
                   .gap(ui::px(4 * z))
                   .child(ui::div()
                              .font_family("Comfortaa")
                              .text_size(ui::px(18 * z))
                              .text_color(theme.text)
                              .child(routine.value.name.empty() ? std::string("Routine")
                                                                : routine.value.name))
                   .child(std::move(facts))
                   .child(ui::div()
                              .pt(ui::px(4 * z))
                              .text_size(ui::px(14 * z))
                              .text_color(theme.text_soft)
                              .child(first_line(routine.value.goal))))
        .child(controls::switch_(ui::ElementId("on-" + routine.rkey), routine.value.enabled, theme)
                   .on_click(cx.listener(
                       [rkey = routine.rkey, on = routine.value.enabled](
                           Velmora& p, const ui::ClickEvent&, ui::Window&,
                           ui::Context<Velmora>& c) { p.set_routine_enabled(rkey, !on, c); })));
}

}  // namespace

ui::AnyElement Velmora::render_routines(const Theme& theme, ui::Context<Velmora>& cx) {
    ui::Div content = ui::div().flex_col();
    // Unset means still loading; set but empty means there are no routines, and only then is the
    // hint on adding one shown.
    if (!routines) {
        content = std::move(content).child(loading_note(theme));
    } else if (routines->empty()) {
        content = std::move(content).child(
            ui::div()
                .text_color(theme.muted)
                .child("No routines yet. Ask your agent to set one up, or add one on the web."));
    } else {
        for (const api::Routine& routine : *routines)
            content = std::move(content).child(routine_row(routine, theme, cx));
    }
    return page_body("routines", std::move(content));
}
