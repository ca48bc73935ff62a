// The thread list beside the Threads page: the current agent's threads under the service's
// time groups, each with what waits to be sent and what the agent is doing in it.
#include "controls/controls.h"
#include "main/shell_state.h"
#include "main/velmora.h"
#include "sidebar/layout.h"
#include "ui/div.h"
#include "zoom/zoom.h"

namespace {

// What a thread's row says of its unsent messages: the queue's state (on the open thread only a
// failure, the rest shows in the transcript), else "Draft" for a kept draft.
std::optional<std::string> note(const Velmora& pane, const std::string& rkey, bool open) {
    if (!pane.agent) return std::nullopt;
    const workspace::Address address{*pane.agent, workspace::Thread{rkey}};
    // A queue outranks a draft: on the open thread, a queue without a failure yields no note even
    // when a draft is kept.
    if (const workspace::Queue* queue = pane.workspace.queue(address)) {
        if (open && !queue->failure) return std::nullopt;
        return queue->status();
    }
    // A draft entry that exists but is empty counts as no draft.
    if (auto draft = pane.workspace.drafts.find(address);
        draft != pane.workspace.drafts.end() && !draft->second.empty()) {
        return "Draft";
    }
    return std::nullopt;
}

// The text is only borrowed from the thread list, so the element gets a string of its own.
ui::AnyElement header(std::string_view text, const Theme& theme, float z) {
    return ui::div()
        .flex_none()
        .p_x(ui::px(10 * z))
        .pt(ui::px(14 * z))
        .pb(ui::px(6 * z))
        .text_size(ui::px(11 * z))
        .font_weight(ui::kWeightMedium)
        .text_color(theme.faint)
        .child(std::string(text));
}

}  // namespace

// Turns the layout's items into elements in order, adds the fold button when the list is long
// enough, and places the result under a title bar. State changes happen only in the click
// handlers, which run later.
ui::AnyElement Velmora::render_sidebar(const Theme& theme, ui::Window&, ui::Context<Velmora>& cx) {
    // Sizes in pixels are multiplied by this: at 1.5 a row of 28 becomes 42 high. The sidebar's
    // border stays at 1.
    const float z = zoom::LEVEL;
    // Holds indexes and header texts that point into threads, so the list must not change while
    // the rows are built. Twelve threads under one group, folded, give ten items: one header and
    // nine rows.
    const sidebar::Layout layout = sidebar::layout(threads, sidebar_expanded);

    // The zero minimum height lets the list shrink below its content, so it scrolls instead of
    // pushing the sidebar taller.
    ui::Div list = ui::div()
                       .id("threads")
                       .flex_1()
                       .min_h(ui::px(0))
                       .overflow_y_scroll()
                       .p_x(ui::px(8 * z))
                       .pb(ui::px(12 * z))
                       .flex_col()
                       .gap(ui::px(2 * z));
    for (const sidebar::Item& item : layout.items) {
        if (const auto* heading = item.header()) {
            list = std::move(list).child(header(heading->text, theme, z));
            continue;
        }
        // The index refers to the full thread list, not to the position among the items, which
        // also counts headers.
        const api::ThreadInfo& info = threads[item.thread()->index];
        // With no thread open this is false for every row.
        const bool open = thread == info.rkey;
        const ui::Hsla colour = open ? theme.text : theme.muted;
        // The element id comes from the rkey, so it stays with its thread when the list is
        // reordered. The click handler copies the rkey because it outlives this pass. The name
        // takes the free width and may shrink to nothing, so a long one is cut off rather than
        // pushing out the note and the state.
        ui::Div row =
            ui::div()
                .id(ui::ElementId("th-" + info.rkey))
                .h(ui::px(28 * z))
                .flex_none()
                .flex_row()
                .items_center()
                .gap(ui::px(6 * z))
                .p_x(ui::px(10 * z))
                .rounded(8 * z)
                .text_size(ui::px(13 * z))
                .text_color(colour)
                .cursor_pointer()
                .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                .when(open,
                      [&](ui::Div d) {
                          return std::move(d).bg(theme.pressed).font_weight(ui::kWeightMedium);
                      })
                .on_click(cx.listener([rkey = info.rkey](Velmora& p, const ui::ClickEvent&,
                                                         ui::Window&, ui::Context<Velmora>& c) {
                    // The page is set before the thread is opened, so open_at already finds the
                    // pane on Threads.
                    p.page = View::Threads;
                    p.open_at(rkey, false, c);
                }))
                .child(ui::div().flex_1().min_w(ui::px(0)).overflow_hidden().truncate().child(
                    info.name.empty() ? std::string("Untitled") : info.name));
        if (auto text = note(*this, info.rkey, open)) {
            row = std::move(row).child(ui::div()
                                           .flex_none()
                                           .text_size(ui::px(12 * z))
                                           .text_color(theme.muted)
                                           .child(std::move(*text)));
        }
        // The state mark takes the row's own colour, so it is brighter on the open thread. A
        // thread without a state gets no mark.
        if (info.state) row = std::move(row).child(shell_state(*info.state, colour, theme));
        list = std::move(list).child(std::move(row));
    }
    // This depends on the number of threads, not on how many are shown, so the button remains
    // after expanding and can fold the list again. With nine threads or fewer there is none.
    if (layout.more) {
        list = std::move(list).child(
            ui::div()
                .id("threads-all")
                .flex_none()
                .self_start()
                .mt(ui::px(8 * z))
                .p_x(ui::px(10 * z))
                .p_y(ui::px(6 * z))
                .rounded(8 * z)
                .text_size(ui::px(12 * z))
                .font_weight(ui::kWeightMedium)
                .text_color(theme.muted)
                .cursor_pointer()
                .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c); })
                .on_click(cx.listener(
                    [](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                        // Only the flag changes here; the notification leads to a new render,
                        // which computes the layout again.
                        p.sidebar_expanded = !p.sidebar_expanded;
                        c.notify();
                    }))
                .child(sidebar_expanded ? "Show fewer" : "Show all"));
    }

    // The width and the title bar's height are fixed, so the list, as the only growing child,
    // takes the remaining height.
    return ui::div()
        .id("sidebar")
        .w(ui::px(256 * z))
        .h_full()
        .flex_none()
        .flex_col()
        .border_r(1)
        .border_color(theme.surface_strong)
        .child(controls::titlebar(ui::div().id("threads-top"))
                   .h(ui::px(48 * z))
                   .flex_none()
                   .flex_row()
                   .items_end()
                   .p_x(ui::px(18 * z))
                   .pb(ui::px(8 * z))
                   .text_size(ui::px(11 * z))
                   .font_weight(ui::kWeightMedium)
                   .text_color(theme.faint)
                   .child("Threads"))
        .child(std::move(list));
}
