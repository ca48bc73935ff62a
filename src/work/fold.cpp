/*
 * Builds the foldable block of an agent's steps: a header with an icon, a label and the step
 * count, and below it, when open, one line per step. Which folds and which step boxes are open is
 * kept in two sets of the pane, `open_folds` and `open_outputs`. Building just reads these sets;
 * the click handlers flip an entry and call `notify`, and the next build shows the result. The
 * label, the titles and the state texts come from the helpers in `work`.
 */
#include <string>
#include <vector>

#include "controls/controls.h"
#include "main/velmora.h"
#include "ui/svg.h"
#include "work/steps.h"
#include "zoom/zoom.h"

namespace {

// Toggles `value` in `set`.
template <class Set, class T>
void flip(Set& set, const T& value) {
    // `erase` returns how many entries it removed. With 7 in the set, flipping 7 removes it (1)
    // and stops there; flipping it again removes nothing (0) and inserts it.
    if (!set.erase(value)) set.insert(value);
}

}  // namespace

ui::AnyElement Velmora::work_fold(std::uint64_t fold, std::uint64_t count,
                                  const std::vector<api::Step>& steps, bool live,
                                  const Theme& theme, ui::Context<Velmora>& cx) {
    // Read once, so one build scales its lengths by the same factor: at 1.5 a gap of 8 becomes 12.
    const float z = zoom::LEVEL;
    const bool open = open_folds.contains(fold);
    const work::Header said = work::header(steps, live);

    ui::Div header = ui::div()
                         .id(ui::ElementId("fold", fold))
                         .flex_row()
                         .items_start()
                         .min_w(ui::px(0))
                         .gap(ui::px(8 * z))
                         .text_size(ui::px(14 * z))
                         .text_color(theme.muted);
    // With the icon `None` neither branch runs and the words come first in the row.
    if (said.icon == work::Header::Inbox) {
        header = std::move(header).child(
            ui::svg("inbox.svg").size(ui::px(18 * z)).flex_none().text_color(theme.text));
    } else if (said.icon == work::Header::Spinner) {
        header =
            std::move(header).child(ui::div().flex_none().child(controls::running_in(theme.text)));
    }
    ui::Div words = ui::div().flex_col().min_w(ui::px(0));
    // The label is empty for a finished fold without steps; the count then stands alone.
    if (!said.label.empty())
        words = std::move(words).child(ui::div().text_color(theme.text_soft).child(said.label));
    // `count` comes from the caller and not from `steps`, so the header can say "12 steps" while
    // `steps` is still empty.
    words = std::move(words).child(
        ui::div().text_size(ui::px(12 * z)).text_color(theme.faint).child(work::step_count(count)));
    header = std::move(header).child(std::move(words));
    // Without steps there is nothing to unfold, so the header gets no arrow, pointer or click
    // handler.
    if (!steps.empty()) {
        // The handlers run after this function has returned, so they capture the colour and the
        // fold number by value, not the `theme` reference.
        header = std::move(header)
                     .cursor_pointer()
                     .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                     .child(ui::div().flex_none().text_color(theme.faint).child(open ? "▴" : "▾"))
                     .on_click(cx.listener([fold](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                                  ui::Context<Velmora>& c) {
                         flip(p.open_folds, fold);
                         c.notify();
                     }));
    }

    ui::Div out = ui::div().flex_col().min_w(ui::px(0)).gap(ui::px(8 * z)).child(std::move(header));
    // A closed fold ends here, before any step line is built.
    if (!open) return out;

    ui::Div list = ui::div()
                       .flex_col()
                       .ml(ui::px(5 * z))
                       .pl(ui::px(16 * z))
                       .border_l(1)
                       .border_color(theme.surface_strong)
                       .gap(ui::px(8 * z));
    // The position `j` is part of the key in `open_outputs`. Steps may be appended, but one
    // inserted earlier would hand an open box to its neighbour.
    for (std::uint64_t j = 0; j < steps.size(); ++j) {
        const api::Step& step = steps[j];
        ui::Div text = ui::div()
                           .flex_col()
                           .flex_1()
                           .min_w(ui::px(0))
                           .gap(ui::px(2 * z))
                           .text_size(ui::px(14 * z))
                           .text_color(theme.muted)
                           .child(ui::div().child(work::title(step)));
        if (const std::string meta = work::meta(step); !meta.empty()) {
            text = std::move(text).child(
                ui::div().text_size(ui::px(12 * z)).text_color(theme.faint).child(meta));
        }
        const bool detail = work::has_detail(step);
        // Closing the fold leaves this set alone, so its boxes are open again when the fold is
        // reopened.
        if (detail && open_outputs.contains({fold, j})) {
            ui::Div box = ui::div()
                              .mt(ui::px(4 * z))
                              .bg(theme.surface)
                              .rounded(12 * z)
                              .p_y(ui::px(8 * z))
                              .p_x(ui::px(12 * z))
                              .flex_col()
                              .gap(ui::px(8 * z))
                              .overflow_hidden()
                              .font_family("Menlo")
                              .text_size(ui::px(12 * z))
                              .text_color(theme.text);
            // A call equal to `what` already stands as the title, so it isn't repeated in the box.
            if (!step.call.empty() && step.call != step.what)
                box = std::move(box).child(ui::div().child(step.call));
            // Tests presence, not content: an empty output still counts as detail.
            if (step.output) box = std::move(box).child(ui::div().child(*step.output));
            text = std::move(text).child(std::move(box));
        }
        // The dash keeps the ids distinct: fold 1, step 12 gives "step-1-12", and fold 11, step 2
        // gives "step-11-2".
        ui::Div line = ui::div()
                           .id("step-" + std::to_string(fold) + "-" + std::to_string(j))
                           .flex_row()
                           .items_start()
                           .gap(ui::px(8 * z))
                           .child(ui::div()
                                      .size(ui::px(4 * z))
                                      .rounded_full()
                                      .bg(theme.muted)
                                      .mt(ui::px(8 * z))
                                      .flex_none())
                           .child(std::move(text));
        if (detail) {
            line = std::move(line).cursor_pointer().on_click(cx.listener(
                [fold, j](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                    flip(p.open_outputs, std::pair<std::uint64_t, std::uint64_t>{fold, j});
                    c.notify();
                }));
        }
        list = std::move(list).child(std::move(line));
    }
    return std::move(out).child(std::move(list));
}
