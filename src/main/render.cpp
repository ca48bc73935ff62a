/*
 * Builds the pane's element tree from its current state. Until a primary pane is signed in, the
 * tree is a bare screen that answers only Escape; after that it is the main frame, whose root
 * carries the action handlers, the file drop and the press that clears the selection. One
 * measurement of the window decides which columns appear, and the tree is then filled from left to
 * right. A secondary split pane goes through the same code with `host` set, which takes away the
 * rail and the sign-in screens. Drawing also has side effects: it notes page changes, may move the
 * focus and binds the draft.
 */
#include "input/actions.h"
#include "main/actions.h"
#include "main/frame_rules.h"
#include "main/pane_handlers.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

using namespace velmora;

// The main frame's root handles the pane's actions while focus is inside it.
ui::Div with_pane_actions(ui::Div root, ui::Context<Velmora>& cx) {
    // The handlers hold the pane weakly through `on_pane`, so the element tree does not keep it
    // alive.
    return std::move(root)
        .on_action<NewThread>(on_pane<NewThread>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.new_thread(w, c); }))
        .on_action<ToggleSplit>(on_pane<ToggleSplit>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.toggle_split(w, c); }))
        .on_action<ToggleRailLabels>(on_pane<ToggleRailLabels>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.toggle_labels(w, c); }))
        .on_action<FocusPeer>(on_pane<FocusPeer>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.focus_peer(w, c); }))
        .on_action<FindInThread>(on_pane<FindInThread>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.start_find(w, c); }))
        .on_action<FindNext>(on_pane<FindNext>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(1, c); }))
        .on_action<FindPrevious>(on_pane<FindPrevious>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(-1, c); }))
        .on_action<Escape>(on_pane<Escape>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.escape(w, c); }))
        .on_action<Stop>(
            on_pane<Stop>(cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.stop(c); }))
        .on_action<Palette>(on_pane<Palette>(
            cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) { p.open_palette(w, c); }))
        .on_action<GoHome>(on_pane<GoHome>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.show(View::Home, c); }))
        .on_action<GoInbox>(on_pane<GoInbox>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.show(View::Inbox, c); }))
        .on_action<GoThreads>(
            on_pane<GoThreads>(cx, [](Velmora& p, ui::Window& w,
                                      ui::Context<Velmora>& c) { p.show_threads(false, w, c); }))
        .on_action<GoMemory>(on_pane<GoMemory>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.show(View::Memory, c); }))
        .on_action<GoRoutines>(on_pane<GoRoutines>(
            cx,
            [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.show(View::Routines, c); }))
        .on_action<OpenSettings>(on_pane<OpenSettings>(
            cx,
            [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.open_web("/settings", c); }))
        .on_action<input::Copy>(on_pane<input::Copy>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.copy_selection(c); }))
        .on_action<CopySelection>(on_pane<CopySelection>(
            cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.copy_selection(c); }));
}

// `n` counts from 1. The list is checked when the key is pressed, not when the frame is built:
// with three agents, `Agent3` picks `agents[2]` and `Agent4` does nothing.
template <class A>
ui::Div with_agent_key(ui::Div root, std::size_t n, ui::Context<Velmora>& cx) {
    return std::move(root).on_action<A>(
        on_pane<A>(cx, [n](Velmora& p, ui::Window&, ui::Context<Velmora>& c) {
            if (p.agents.size() >= n) p.choose_agent(std::string(p.agents[n - 1]), c);
        }));
}

// Each key has its own action type, so the number has to be paired with its type by hand; a loop
// over `n` could not choose the template argument.
ui::Div with_agent_keys(ui::Div root, ui::Context<Velmora>& cx) {
    root = with_agent_key<Agent1>(std::move(root), 1, cx);
    root = with_agent_key<Agent2>(std::move(root), 2, cx);
    root = with_agent_key<Agent3>(std::move(root), 3, cx);
    root = with_agent_key<Agent4>(std::move(root), 4, cx);
    root = with_agent_key<Agent5>(std::move(root), 5, cx);
    root = with_agent_key<Agent6>(std::move(root), 6, cx);
    root = with_agent_key<Agent7>(std::move(root), 7, cx);
    root = with_agent_key<Agent8>(std::move(root), 8, cx);
    return with_agent_key<Agent9>(std::move(root), 9, cx);
}

// A press anywhere over the pane first drops the transcript selection, before the element
// pressed may start a new one.
void clear_selection(ui::Window& window, ui::App& app) {
    const auto* selection = app.try_global<markdown::Selection>();
    // With nothing selected the press ends here, so ordinary clicks cost no redraw.
    if (!selection || !selection->holds()) return;
    app.update_global<markdown::Selection>([](markdown::Selection& s, ui::App&) { s.clear(); });
    // The selection is a global, not a field of the pane, so the window is asked to redraw
    // directly.
    window.refresh();
}

}  // namespace

// The limits grow with the zoom, but the result does not: `render` scales the column itself. At
// zoom 1 with labels on, a window of 880 leaves 764, enough for the 760 limit, so the answer is
// 272; a window of 870 leaves 754 and gives 0.
float Velmora::messenger_width(const ui::App& app, float window_width) const {
    const float z = zoom::LEVEL;
    // Labels cost 116 only from the width at which `toggle_labels` accepts a change, so keep the
    // two 560 limits equal.
    if (rail_labels && window_width >= 560 * z) window_width -= 116 * z;
    if (host || !messenger || !messenger->read(app).on) return 0;
    // An open split raises the limit only on the Threads page; elsewhere 760 still applies.
    const float needed = (split_open && page == View::Threads ? 1220 : 760) * z;
    return window_width >= needed ? 272 : 0;
}

void Velmora::focus_composer(ui::Window& window, ui::Context<Velmora>& cx) {
    // The window id and the focus handle are copied because the callback runs after this call has
    // returned, when the `window` reference may no longer be valid. If the window has gone by
    // then, nothing is focused.
    cx.defer([id = window.id(), handle = composer.read(cx).focus_handle](Velmora&,
                                                                         ui::Context<Velmora>& c) {
        if (ui::Window* w = c.window(id)) handle.focus(*w);
    });
}

ui::AnyElement Velmora::page_column(const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    // The zero minimum sizes let the column shrink below the size of its content, so long content
    // cannot push the neighbouring columns out.
    ui::Div column = ui::div().id("page").flex_1().min_w(ui::px(0)).min_h(ui::px(0)).flex_col();
    switch (page) {
        case View::Threads:
            // No title is passed for Threads, unlike Memory and Routines, which name themselves.
            // Home, Inbox and Bluesky get no header from here.
            return std::move(column)
                .child(render_header(std::nullopt, theme, window, cx))
                .child(render_chat(theme, window, cx));
        case View::Memory:
            return std::move(column)
                .child(render_header(std::string("Memory"), theme, window, cx))
                .child(render_memory(theme));
        case View::Routines:
            return std::move(column)
                .child(render_header(std::string("Routines"), theme, window, cx))
                .child(render_routines(theme, cx));
        case View::Home:
            return std::move(column).child(render_home(theme, window, cx));
        case View::Inbox:
            return std::move(column).child(render_inbox(theme, cx));
        case View::Bluesky:
            return std::move(column).child(render_bluesky(theme, window, cx));
    }
    // Every `View` value returns above; this covers only a value outside the enumeration. A new
    // page needs its own case or it shows as an empty column.
    return column;
}

ui::AnyElement Velmora::render(ui::Window& window, ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Sizes given in rem follow the zoom through this; sizes given in pixels must be multiplied by
    // `z` themselves.
    window.set_rem_size(16 * z);
    const Theme& theme = cx.global<Theme>();

    // A secondary pane skips this branch even when its own `signed_in` is false. For a primary
    // pane, no client means the sign-in screen, and a client without a session yet means the
    // session screen.
    if (!host && !signed_in) {
        const bool sign_in_screen = !client;
        return ui::div()
            .id("pre-session")
            .size_full()
            .track_focus(focus)
            .bg(theme.background)
            .text_color(theme.text)
            .font_family("Libre Franklin")
            .on_action<Escape>(on_pane<Escape>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.sign_in_escape(c); }))
            .child(sign_in_screen ? render_sign_in(window, cx) : render_session(window, cx));
    }

    // Coming to Home or Threads while the pane itself holds focus puts the caret in the
    // composer; focus inside any field stays where it is.
    const bool page_changed = previous_page != page;
    // The comparison has to come before this assignment, or no change would ever be seen. The
    // early return above leaves `previous_page` alone, so a page chosen before sign-in counts as a
    // change in the first main frame.
    previous_page = page;
    if (page_changed && (page == View::Home || page == View::Threads) &&
        window.focused() == std::optional<ui::FocusId>(focus.id())) {
        focus_composer(window, cx);
    }

    // Comes before the page is built, so that the composer drawn in this frame already holds the
    // draft of the conversation it writes to.
    bind_draft(window, cx);
    // Read once, so that `messenger_width` and `measure` judge the same width.
    const float viewport = window.viewport_size().width;
    const frame::Columns columns = frame::measure({
        .viewport_width = viewport,
        .zoom = z,
        .messenger_width = messenger_width(cx, viewport),
        .rail_labels = rail_labels,
        .split_open = split_open,
        .threads_page = page == View::Threads,
        .primary = !host,
        .sidebar_shown = sidebar_shown,
        .agent_chosen = agent.has_value(),
        .messenger_present = messenger.has_value(),
    });

    ui::Div root = ui::div().id("pane").key_context("Velmora").track_focus(focus);
    root = with_pane_actions(std::move(root), cx);
    root = std::move(root).capture_mouse_down(
        [](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) { clear_selection(w, app); });
    root = std::move(root).on_drop(
        cx.listener([](Velmora& p, const ui::FileDropEvent& e, ui::Window&,
                       ui::Context<Velmora>& c) { p.attach_files(e.paths, c); }));
    // The root is moved through each helper and must be assigned back; the old value is spent.
    root = with_agent_keys(std::move(root), cx);

    // The direction is set to a row first and replaced by a column when the split is narrow, so
    // the side pane goes below the page instead of beside it.
    ui::Div content =
        ui::div()
            .id("pane-content")
            .flex_1()
            .min_w(ui::px(0))
            .min_h(ui::px(0))
            .flex_row()
            .when(columns.narrow_split, [](ui::Div d) { return std::move(d).flex_col(); })
            .child(page_column(theme, window, cx));
    // `peer` is tested as well because it is dereferenced below. The dividing border follows the
    // layout: on top when stacked, on the left when side by side.
    if (columns.split_shown && peer) {
        content = std::move(content).child(
            ui::div()
                .id("side-pane")
                .flex_1()
                .min_w(ui::px(0))
                .min_h(ui::px(0))
                .flex_col()
                .border_color(theme.surface_strong)
                .when(columns.narrow_split, [](ui::Div d) { return std::move(d).border_t(1); })
                .when(!columns.narrow_split, [](ui::Div d) { return std::move(d).border_l(1); })
                .child(ui::view(*peer, window, cx)));
    }

    // `relative()` makes the root the reference for absolutely placed children. The order in which
    // children are added from here on is their order on screen: rail, agents pane, thread list,
    // content.
    root = std::move(root)
               .size_full()
               .flex_row()
               .relative()
               .bg(theme.background)
               .text_color(theme.text)
               .font_family("Libre Franklin")
               .text_size(ui::px(16 * z));
    if (!host) root = std::move(root).child(render_rail(theme, window, cx));
    // This flag alone guards `*messenger`, so `measure` must keep it false when
    // `messenger_present` is false.
    if (columns.agents_pane_shown) {
        root = std::move(root).child(ui::div()
                                         .id("agents-pane")
                                         .w(ui::px(272 * z))
                                         .h_full()
                                         .flex_none()
                                         .flex_col()
                                         .child(ui::view(*messenger, window, cx)));
    }
    if (columns.thread_list_shown) root = std::move(root).child(render_sidebar(theme, window, cx));
    root = std::move(root).child(std::move(content));
    // Added last, so the palette is painted over the columns.
    if (palette) root = std::move(root).child(render_palette(theme, window, cx));
    return root;
}
