// Opening, stepping through and closing the find bar of the open thread, and drawing it.
#include "api/white_space.h"
#include "input/actions.h"
#include "main/pane_handlers.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

// Opens the bar, or returns to the one already open with its field and hits kept. The hits are not
// computed here: refresh_find does that when the field reports a change.
void Velmora::start_find(ui::Window& window, ui::Context<Velmora>& cx,
                         std::optional<std::string> query) {
    // The bar searches the open thread's turns, so it needs a client and the Threads page, and it
    // does not open over the palette.
    if (!client || palette || page != View::Threads) return;
    kiln.menu = false;
    if (!find || !find->input) {
        auto input = input::TextInput::create(cx, "Find in thread");
        input.update(cx, [](input::TextInput& field, ui::Context<input::TextInput>&) {
            field.single_line = true;
        });
        // A field left from a closed bar says nothing to the one open now.
        cx.subscribe(input, [](Velmora& p, ui::Entity<input::TextInput> from, const input::Changed&,
                               ui::Context<Velmora>& c) {
              // Passing true rebuilds the matcher from the new text and puts the current match
              // back to the first.
              if (p.find && p.find->input == from) p.refresh_find(true, c);
          }).detach();
        cx.subscribe(input, [](Velmora& p, ui::Entity<input::TextInput> from,
                               const input::Submitted&, ui::Context<Velmora>& c) {
              if (p.find && p.find->input == from) p.step_find(1, c);
          }).detach();
        // The field is moved into the bar only after both subscriptions have used it. The bar
        // starts with no hits and no matcher.
        find = find::Find{{}, std::move(input), std::nullopt, 0};
    }
    const ui::Entity<input::TextInput> input = *find->input;
    input.update(cx, [&](input::TextInput& field, ui::Context<input::TextInput>& c) {
        // Without a given query the field keeps its text. Either way all of it is then selected,
        // so typing replaces it.
        if (query) field.set_text(*query, window, c);
        field.select_all(window, c);
    });
    input.read(cx).focus_handle.focus(window);
    cx.notify();
}

// Moves `delta` matches on, wrapping at both ends, and scrolls to the new one.
void Velmora::step_find(int delta, ui::Context<Velmora>& cx) {
    // This guard also protects the remainder below from a zero divisor and reveal_find from
    // indexing an empty list.
    if (!find || find->hits.empty()) return;
    const auto count = static_cast<long long>(find->hits.size());
    // Signed arithmetic, because the remainder keeps the sign of its left side. With 5 hits,
    // stepping back from 0 gives -1, then 4 once count is added; stepping on from 4 gives 5 % 5,
    // which is 0.
    const long long next = (static_cast<long long>(find->current) + delta) % count;
    find->current = static_cast<std::size_t>(next < 0 ? next + count : next);
    reveal_find();
    cx.notify();
}

// Dropping the bar discards its query, matcher and hits together. The field's subscriptions are
// detached and may outlive it, which is why their handlers compare the field with the open bar's.
// Focus moves on because the field that held it is no longer drawn.
void Velmora::close_find(ui::Window& window, ui::Context<Velmora>& cx) {
    find.reset();
    focus_composer(window, cx);
    cx.notify();
}

namespace {

// What the counter says: nothing for a blank query, else why nothing is found or where the
// current match stands among them.
std::string status_of(const find::Find& bar, const std::string& query, bool loading) {
    // Blank must be tested first: `literal` gives no matcher for a blank query either, and it
    // would read as too long.
    if (api::trim_white(query).empty()) return "";
    if (!bar.matcher) return "Too long";
    // While the pane is connecting no count is shown, even if some turns already match.
    if (loading) return "Loading…";
    if (bar.hits.empty()) return "No matches";
    // `current` counts from zero, so index 0 of 7 hits reads "1 of 7". Hits are turns, not
    // occurrences: a message holding the word three times counts once.
    return std::to_string(bar.current + 1) + " of " + std::to_string(bar.hits.size());
}

}  // namespace

// Call this only while `find` is set, as it is read unchecked.
ui::AnyElement Velmora::render_find(const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const find::Find& bar = *find;
    // The click function is copied into the listener, which runs after this call has returned. It
    // receives the pane as an argument, so it needs no reference to the bar being drawn.
    const auto button = [&](const char* id, const char* label, const char* glyph, auto click) {
        return ui::div()
            .id(id)
            .aria_label(label)
            .size(ui::px(32 * z))
            .flex_none()
            .flex_row()
            .items_center()
            .justify_center()
            .rounded_full()
            .cursor_pointer()
            .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
            .child(glyph)
            .on_click(cx.listener([click](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                          ui::Context<Velmora>& c) { click(p, w, c); }));
    };

    ui::Div row =
        ui::div()
            .id("find-bar")
            .w_full()
            .max_w(ui::px(640 * z))
            .min_w(ui::px(0))
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .pl(ui::px(12 * z))
            .pr(ui::px(4 * z))
            .p_y(ui::px(4 * z))
            .border(1)
            .border_color(theme.border)
            .rounded(18 * z)
            .text_size(ui::px(14 * z))
            .line_height(ui::px(22 * z))
            .text_color(theme.text)
            // The field is single-line: it passes these keys on to the bar.
            .on_action<input::Up>(on_pane<input::Up>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(-1, c); }))
            .on_action<input::Down>(on_pane<input::Down>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(1, c); }))
            .on_action<input::Newline>(on_pane<input::Newline>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(-1, c); }))
            .child(ui::svg("search.svg").size(ui::px(16 * z)).flex_none().text_color(theme.muted));
    // The field starts from zero width and grows into what the icon, counter and buttons leave.
    // Its minimum of zero lets it shrink in a narrow pane instead of pushing them out.
    if (bar.input) {
        row = std::move(row).child(
            ui::div().flex_grow(1).flex_shrink(1).flex_basis(ui::px(0)).min_w(ui::px(0)).child(
                ui::view(*bar.input, window, cx)));
    }
    // The outer box centres the bar, which stops growing at 640 design pixels.
    return ui::div()
        .id("find")
        .flex_none()
        .flex_row()
        .items_center()
        .justify_center()
        .p_x(ui::px(16 * z))
        .pb(ui::px(4 * z))
        .child(std::move(row)
                   .child(ui::div()
                              .id("find-status")
                              .flex_none()
                              .text_size(ui::px(12 * z))
                              .text_color(theme.muted)
                              .child(status_of(bar, bar.query(cx), connecting)))
                   .child(button("find-prev", "Previous matching message", "↑",
                                 [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) {
                                     p.step_find(-1, c);
                                 }))
                   .child(button(
                       "find-next", "Next matching message", "↓",
                       [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.step_find(1, c); }))
                   .child(button("find-close", "Close find", "×",
                                 [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) {
                                     // This destroys the bar, so the handler works through the
                                     // pane and touches nothing of the bar afterwards.
                                     p.close_find(w, c);
                                 })));
}
