/*
 * Draws the jobs button and, while `kiln.menu` is set, the menu hung from it. `kiln_control`
 * builds both from the pane's state on each call and takes the list from `kiln_rows`, whose rows
 * show the opening request and the last outcome. Handlers change that state and ask for a redraw
 * through `notify`; a click on a row goes to `open_kiln`, which does its own checks, since values
 * captured while drawing may be old by then.
 */
#include <algorithm>
#include <string>

#include "controls/controls.h"
#include "main/composer_tip.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/overlay.h"
#include "ui/svg.h"
#include "ui/tooltip.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// The second line of a job's row; a label another job of the same computer shares gets the id.
std::string details(const api::KilnJob& job, const std::vector<api::KilnJob>& jobs) {
    std::string text = job.computer + " · " + (job.interactive ? "Interactive" : "Log only") +
                       " · " + (job.running ? "Running" : "Finished");
    const bool shared = std::any_of(jobs.begin(), jobs.end(), [&](const api::KilnJob& other) {
        // The id test leaves out the job itself. Two jobs labelled "build" on one computer both
        // get their ids appended; on two computers neither does, as the computer's name at the
        // start already tells them apart.
        return other.job != job.job && other.computer == job.computer && other.label == job.label;
    });
    if (shared) text += " · " + job.job;
    return text;
}

}  // namespace

ui::AnyElement Velmora::kiln_control(const Theme& theme, float width, float height,
                                     ui::Window& window, ui::Context<Velmora>& cx) {
    // Without jobs there is no control at all; `Kiln::update` clears `menu` in that case, so it
    // doesn't reappear open when jobs return.
    if (kiln.jobs.empty()) return {};
    const float z = zoom::LEVEL;
    const std::size_t running = kiln.running();
    const bool shown = kiln.menu;
    const ui::Hsla icon = running > 0 || shown ? theme.text : theme.muted;

    ui::Div button =
        ui::div()
            .id("kiln-jobs")
            .occlude()
            .flex_row()
            .items_center()
            .justify_center()
            .flex_none()
            .h(ui::px(32 * z))
            .min_w(ui::px(32 * z))
            .gap(ui::px(4 * z))
            .rounded_full()
            .cursor_pointer()
            .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
            .when(shown, [&](ui::Div d) { return std::move(d).bg(theme.pressed); })
            .child(ui::svg("jobs.svg").size(ui::px(20 * z)).flex_none().text_color(icon))
            .when(running > 0,
                  [&](ui::Div d) {
                      // Only running jobs are counted, so with finished ones alone the button
                      // stays a 32 by 32 circle (at zoom 1); the count and its padding widen it.
                      return std::move(d)
                          .p_x(ui::px(8 * z))
                          .child(ui::div()
                                     .text_size(ui::px(12 * z))
                                     .text_color(icon)
                                     .child(std::to_string(running)));
                  })
            .when(!shown,
                  [&](ui::Div d) {
                      return std::move(d).tooltip(composer_hint(
                          running > 0 ? "Running jobs in this thread" : "Jobs in this thread",
                          window));
                  })
            .on_mouse_down(ui::MouseButton::Left,
                           cx.listener([shown](Velmora& p, const ui::MouseDownEvent&, ui::Window& w,
                                               ui::Context<Velmora>& c) {
                               // Sets the opposite of what was drawn instead of flipping the
                               // current value: a press on the button while the menu is open also
                               // counts as outside the menu, whose handler may already have
                               // cleared the flag, and flipping it again would reopen the menu.
                               p.kiln.menu = !shown;
                               if (!shown) {
                                   // Opening closes `menu` and the account menu, so they don't
                                   // stay up beside this one.
                                   p.menu.reset();
                                   p.account_menu = false;
                                   // Focus moves to the composer only when it is outside the pane;
                                   // a field in the pane that already has it keeps it.
                                   if (!p.focus.contains_focused(w)) p.focus_composer(w, c);
                               }
                               c.stop_propagation();
                               c.notify();
                           }))
            .on_click(
                [](const ui::ClickEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); });

    ui::Div control = ui::div().relative().flex_none().child(std::move(button));
    if (!shown) return control;

    // The menu shrinks with the space given: at zoom 1 a `width` of 400 gives min(384, 368) = 368,
    // and a `height` of 400 gives min(360, 320) = 320, past which the content scrolls.
    ui::Div menu = ui::div()
                       .id("kiln-menu")
                       .occlude()
                       .flex_col()
                       .w(ui::px(std::min(384 * z, width - 32 * z)))
                       .max_h(ui::px(std::min(360 * z, height - 80 * z)))
                       .overflow_y_scroll()
                       .bg(theme.background)
                       .rounded(18 * z)
                       .border(1)
                       .border_color(theme.border)
                       .p(ui::px(4 * z))
                       .on_click([](const ui::ClickEvent&, ui::Window&, ui::App& app) {
                           // Clicks inside the menu, on its heading or padding too, end here and
                           // don't reach the elements around it.
                           app.stop_propagation();
                       })
                       .on_mouse_down_out(cx.listener([](Velmora& p, const ui::MouseDownEvent&,
                                                         ui::Window&, ui::Context<Velmora>& c) {
                           // A press outside only closes the menu; this handler doesn't stop it,
                           // so an element under the pointer can still take it.
                           p.kiln.menu = false;
                           c.notify();
                       }))
                       .child(ui::div()
                                  .p_x(ui::px(12 * z))
                                  .p_y(ui::px(8 * z))
                                  .child(controls::label("Open in Kiln", theme)))
                       .child(kiln_rows(theme, cx));

    // The menu's top-right corner 8 below the control's bottom-right one, kept 8 inside the
    // window.
    return std::move(control).child(ui::div().absolute().right(ui::px(0)).bottom(ui::px(0)).child(
        ui::deferred(ui::anchored()
                         .anchor(ui::Corner::TopRight)
                         .offset({0, 8 * z})
                         .snap_to_window(8 * z)
                         .child(std::move(menu)))));
}

ui::AnyElement Velmora::kiln_rows(const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    ui::Div list = ui::div().flex_col().min_w(ui::px(0));
    for (const api::KilnJob& job : kiln.jobs) {
        // False for every row while nothing opens, because an empty optional equals no string.
        const bool opening_this = kiln.opening == job.job;
        ui::Div row = ui::div()
                          .id("kiln-" + job.job)
                          .flex_row()
                          .items_center()
                          .gap(ui::px(12 * z))
                          .rounded(12 * z)
                          .p_x(ui::px(12 * z))
                          .p_y(ui::px(8 * z))
                          .child(ui::div()
                                     .flex_grow(1)
                                     .flex_shrink(1)
                                     .flex_basis(ui::px(0))
                                     .min_w(ui::px(0))
                                     .flex_col()
                                     .overflow_hidden()
                                     .child(ui::div()
                                                .text_size(ui::px(14 * z))
                                                .text_color(theme.text_soft)
                                                .child(job.label))
                                     .child(ui::div()
                                                .text_size(ui::px(12 * z))
                                                .text_color(theme.muted)
                                                .child(details(job, kiln.jobs))))
                          .child(ui::div()
                                     .flex_none()
                                     .text_color(theme.muted)
                                     .text_size(ui::px((opening_this ? 12 : 16) * z))
                                     .child(opening_this ? "Opening…" : "↗"))
                          .when(kiln.opening && !opening_this,
                                [](ui::Div d) { return std::move(d).opacity(0.5f); })
                          .when(!kiln.opening, [&](ui::Div d) {
                              return std::move(d).cursor_pointer().hover(
                                  [c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); });
                          });
        // Every click on a row stops there; only a single click while nothing opens starts one.
        row = std::move(row).on_click(cx.listener(
            [id = job.job, idle = !kiln.opening](Velmora& p, const ui::ClickEvent& e, ui::Window& w,
                                                 ui::Context<Velmora>& c) {
                // Stopped before the early return, so ignored clicks don't pass through either.
                c.stop_propagation();
                // The second click of a double click arrives with a count of 2 and is dropped, so
                // it can't start another open. `idle` dates from the drawing; `open_kiln` tests
                // `opening` again for a click that comes before the next one.
                if (e.down.click_count > 1 || !idle) return;
                p.open_kiln(id, w, c);
            }));

        ui::Div entry = ui::div().flex_none().min_w(ui::px(0)).flex_col().child(std::move(row));
        // The line goes below the row in the same entry but outside the row's click handler, so
        // pressing the copy button doesn't open the job again.
        if (kiln.outcome && kiln.outcome->job == job.job) {
            ui::Div line = ui::div()
                               .p_x(ui::px(12 * z))
                               .pb(ui::px(8 * z))
                               .min_w(ui::px(0))
                               .text_size(ui::px(14 * z));
            if (const auto* failed = std::get_if<kiln::Failed>(&kiln.outcome->said)) {
                line = std::move(line).text_color(theme.accent).child(failed->text);
            } else {
                // The service named a session but Kiln was not brought forward, so the name is
                // offered with a copy button; its key joins job and name, so a different name
                // gives a different key.
                const std::string& name = std::get<kiln::Session>(kiln.outcome->said).name;
                line =
                    std::move(line)
                        .flex_row()
                        .items_center()
                        .gap(ui::px(4 * z))
                        .text_color(theme.muted)
                        .child("Select in Kiln:")
                        .child(ui::div().min_w(ui::px(0)).text_color(theme.text_soft).child(name))
                        .child(copier(cx).button("kiln:" + job.job + ":" + name, name, theme));
            }
            entry = std::move(entry).child(std::move(line));
        }
        list = std::move(list).child(std::move(entry));
    }
    return list;
}
