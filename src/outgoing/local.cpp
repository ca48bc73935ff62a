/*
 * Lists the conversations that so far exist only on this side, and opens one of them. The free
 * functions derive the list from the workspace's queues and drafts, and the Velmora methods turn
 * it into rows whose clicks lead back through the thread's number. Nothing is cached: each call
 * reads the workspace afresh.
 */
#include "outgoing/local.h"

#include <algorithm>

#include "api/white_space.h"
#include "controls/controls.h"
#include "main/text.h"
#include "main/velmora.h"
#include "zoom/zoom.h"

namespace outgoing {

namespace {

// Null when the address belongs to another agent or to a thread the service already has. The
// result points into `address`, so it must not outlive it.
const workspace::New* new_thread_of(const workspace::Address& address, const std::string& agent) {
    if (address.agent != agent) return nullptr;
    return std::get_if<workspace::New>(&address.target);
}

}  // namespace

std::vector<LocalThread> local_threads(const workspace::Workspace& workspace,
                                       const std::string& agent) {
    std::vector<LocalThread> out;
    // Queues come first because they win over drafts: a thread with both is listed once, with the
    // text of its queue's first message and the queue's status.
    for (const auto& [address, queue] : workspace.queues) {
        if (const workspace::New* n = new_thread_of(address, agent))
            out.push_back({n->number, queue.head.text, queue.head.images.size(), queue.status()});
    }
    for (const auto& [address, draft] : workspace.drafts) {
        const workspace::New* n = new_thread_of(address, agent);
        // Number 0 is the new thread that has not been begun, so its draft is not listed.
        if (!n || n->number == 0 || workspace.queues.contains(address)) continue;
        out.push_back({n->number, draft.text, draft.images.size(), "Draft"});
    }
    std::sort(out.begin(), out.end(),
              [](const LocalThread& a, const LocalThread& b) { return a.number > b.number; });
    return out;
}

std::string local_title(const LocalThread& entry) {
    // Text of white space alone counts as no text, so the title is not blank.
    if (api::trim_white(entry.text).empty()) return "Image";
    return first_line(entry.text);
}

}  // namespace outgoing

std::vector<ui::AnyElement> Velmora::local_threads(const Theme& theme, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    std::vector<ui::AnyElement> rows;
    for (const outgoing::LocalThread& entry :
         outgoing::local_threads(workspace, agent.value_or(std::string()))) {
        // The number is copied for the click handler, which runs after `entry` has gone.
        const std::uint64_t n = entry.number;
        ui::Div row =
            ui::div()
                .id(ui::ElementId("pending", n))
                .flex_row()
                .items_center()
                .gap(ui::px(8 * z))
                .h(ui::px(32 * z))
                .p_x(ui::px(12 * z))
                .rounded_full()
                .text_size(ui::px(14 * z))
                .cursor_pointer()
                .hover([c = theme.hover](ui::StyleRefinement s) { return s.bg(c); })
                .child(ui::div()
                           .flex_grow()
                           .flex_shrink()
                           .flex_basis(ui::px(0))
                           .min_w(ui::px(0))
                           .overflow_hidden()
                           .truncate()
                           .child(outgoing::local_title(entry)))
                .child(ui::div().flex_none().text_color(theme.muted).child(entry.label))
                .on_click(cx.listener([n](Velmora& p, const ui::ClickEvent&, ui::Window&,
                                          ui::Context<Velmora>& c) { p.open_local(n, c); }));
        rows.push_back(ui::div().w_full().max_w(ui::px(640 * z)).flex_none().child(std::move(row)));
    }
    return rows;
}

void Velmora::open_local(std::uint64_t number, ui::Context<Velmora>& cx) {
    if (!agent) return;
    const workspace::Address address{*agent, workspace::New{number}};
    // The row may be out of date by the time it is clicked: a thread that was delivered meanwhile
    // has neither a queue nor a draft under this address, and the click is ignored.
    if (!workspace.queues.contains(address) && !workspace.drafts.contains(address)) return;
    reset_chat(cx);
    show(View::Threads, cx);
    // shown_address uses this number as long as no service thread is selected, which makes the
    // conversation the one on display.
    workspace.fresh = number;
    // An older scroll request would compete with following the end, so it is dropped and the
    // newest message comes into view.
    log.pending_scroll.reset();
    log.list.set_follow_end(true);
    cx.notify();
}
