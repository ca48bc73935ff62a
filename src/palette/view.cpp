// The palette's overlay: the search field over the list of entries.
#include "input/actions.h"
#include "main/actions.h"
#include "main/pane_handlers.h"
#include "main/velmora.h"
#include "palette/pages.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

namespace {

// What one line of the list shows, whatever kind of entry it came from. The hint stands at the
// right edge and the excerpt under the label; an unset one takes up no room.
struct Row {
    const char* icon;
    std::string label;
    std::optional<std::string> hint;
    std::optional<std::string> excerpt;
};

// The excerpt of a message hit for this thread, whichever way the entry was found.
std::optional<std::string> excerpt_of(const palette::Open& open, const std::string& rkey) {
    const auto* hits = std::get_if<palette::Threads>(&open.found);
    if (!hits) return std::nullopt;
    // An empty excerpt is passed over, so a row never gets a blank second line.
    for (const api::ThreadInfo& hit : hits->hits)
        if (hit.rkey == rkey && hit.excerpt && !hit.excerpt->empty()) return hit.excerpt;
    return std::nullopt;
}

// Turns an entry into its row. The pane's palette must be open, because a thread entry looks up
// its excerpt there.
Row row_of(const palette::PaletteItem& item, const Velmora& pane) {
    return std::visit(
        [&](const auto& entry) -> Row {
            using Entry = std::decay_t<decltype(entry)>;
            if constexpr (std::is_same_v<Entry, palette::PageItem>) {
                // The entry carries only the view; its name and icon come from the same table that
                // the entries were made from.
                for (const palette::PageEntry& page : palette::kPages)
                    if (page.view == entry.view) return {page.icon, page.name, "Page", {}};
                // Reached only for a view that the table does not hold.
                return {"threads.svg", "", "Page", {}};
            } else if constexpr (std::is_same_v<Entry, palette::NewThreadItem>) {
                return {"threads.svg", "New thread", "⌘N", {}};
            } else if constexpr (std::is_same_v<Entry, palette::AgentItem>) {
                std::optional<std::string> hint;
                // The number is the agent's place in the pane's full list, not in the palette,
                // where the current agent is left out. The third agent shows "⌘3" even when it is
                // the second one offered. From the tenth on there is no hint.
                for (std::size_t i = 0; i < pane.agents.size() && i < 9; ++i)
                    if (pane.agents[i] == entry.id) hint = "⌘" + std::to_string(i + 1);
                return {"shell.svg", "Switch to " + entry.label, hint, {}};
            } else {
                return {"threads.svg", entry.title.empty() ? "Untitled" : entry.title, "Thread",
                        excerpt_of(*pane.palette, entry.rkey)};
            }
        },
        item);
}

}  // namespace

// Draws the palette from the pane's state: the entries are worked out anew, turned into rows and
// set under the search field. It must be called only while a palette is open, since the state is
// dereferenced without a test.
ui::AnyElement Velmora::render_palette(const Theme& theme, ui::Window& window,
                                       ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    const palette::Open& open = *palette;
    const std::vector<palette::PaletteItem> items = palette_items(cx);
    // The list can shrink below the stored index, so the highlight is held to the last row: index
    // 5 with 3 entries marks row 2. The empty case is split off because size() - 1 would wrap
    // around to a huge number.
    const std::size_t selected =
        items.empty() ? 0 : std::min<std::size_t>(open.selected, items.size() - 1);

    // The minimum height of 0 lets the list become shorter than its rows, so inside the panel's
    // limited height it scrolls instead of being cut off. It is tied to the palette's scroll
    // handle, through which moving the selection brings a row into view.
    ui::Div list = ui::div()
                       .id("palette-list")
                       .overflow_y_scroll()
                       .track_scroll(open.scroll)
                       .min_h(ui::px(0))
                       .flex_col()
                       .p(ui::px(6 * z))
                       .gap(ui::px(2 * z));
    // With a notice on show this line is left out, as the notice already explains the state.
    // "Searching…" appears only while there are no rows; title matches and commands are shown at
    // once and don't wait for the service.
    if (items.empty() && !std::holds_alternative<palette::Notice>(open.found)) {
        const bool searching = std::holds_alternative<palette::Searching>(open.found);
        list = std::move(list).child(ui::div()
                                         .text_size(ui::px(14 * z))
                                         .text_color(theme.muted)
                                         .p_x(ui::px(12 * z))
                                         .p_y(ui::px(8 * z))
                                         .child(searching ? "Searching…" : "Nothing matches."));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Rows are added in the order of the entries, one child each, so a row's position in the
        // list equals its entry index. Scrolling to the selected child depends on that, so nothing
        // else may be put among the rows.
        const Row row = row_of(items[i], *this);
        const bool chosen = i == selected;
        // The text column takes the width left by the icon and hint, and its minimum width of 0
        // lets a long title be truncated instead of pushing the hint out.
        ui::Div text =
            ui::div().flex_1().min_w(ui::px(0)).flex_col().child(ui::div()
                                                                     .text_size(ui::px(14 * z))
                                                                     .text_color(theme.text)
                                                                     .overflow_hidden()
                                                                     .truncate()
                                                                     .child(row.label));
        // A thread found by its title also gets this second line once the service returns a hit
        // for it, because the lookup goes by key and not by how the entry was found.
        if (row.excerpt) {
            text = std::move(text).child(ui::div()
                                             .text_size(ui::px(12 * z))
                                             .text_color(theme.muted)
                                             .overflow_hidden()
                                             .truncate()
                                             .child(*row.excerpt));
        }
        // The click handler keeps its own copy of the entry, not its index. The list may be built
        // differently by the time of the click, and the copy still runs what the row showed. It
        // goes straight to palette_run and leaves the selection alone.
        list = std::move(list).child(
            ui::div()
                .id(ui::ElementId("pal-" + std::to_string(i)))
                .flex_none()
                .flex_row()
                .items_center()
                .gap(ui::px(12 * z))
                .p_x(ui::px(12 * z))
                .p_y(ui::px(8 * z))
                .rounded(10 * z)
                .cursor_pointer()
                .when(chosen, [&](ui::Div d) { return std::move(d).bg(theme.pressed); })
                .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                .child(ui::svg(row.icon)
                           .size(ui::px(16 * z))
                           .flex_none()
                           .text_color(chosen ? theme.text : theme.muted))
                .child(std::move(text))
                .when_some(row.hint,
                           [&](ui::Div d, const std::string& hint) {
                               return std::move(d).child(ui::div()
                                                             .flex_none()
                                                             .text_size(ui::px(12 * z))
                                                             .text_color(theme.muted)
                                                             .child(hint));
                           })
                .on_click(cx.listener(
                    [item = items[i]](Velmora& pane, const ui::ClickEvent&, ui::Window& w,
                                      ui::Context<Velmora>& c) { pane.palette_run(item, w, c); })));
    }

    // The panel carries the key context and the handlers for up, down and close, so these actions
    // reach the palette while the focus is in its search field. Its width is 560 at zoom 1 but
    // never more than the space it is given, and its height stops at 460, past which the list
    // scrolls.
    ui::Div panel =
        ui::div()
            .id("palette")
            .key_context("Palette")
            .occlude()
            .w(ui::px(560 * z))
            .max_w(ui::percent(100))
            .max_h(ui::px(460 * z))
            .flex_col()
            .bg(theme.background)
            .border(1)
            .border_color(theme.border)
            .rounded(18 * z)
            .overflow_hidden()
            .on_action<input::Up>(on_pane<input::Up>(
                cx,
                [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.palette_move(-1, c); }))
            .on_action<input::Down>(on_pane<input::Down>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.palette_move(1, c); }))
            .on_action<velmora::ClosePalette>(on_pane<velmora::ClosePalette>(
                cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.close_palette(c); }))
            .on_mouse_down_out(cx.listener(
                [](Velmora& pane, const ui::MouseDownEvent&, ui::Window&, ui::Context<Velmora>& c) {
                    // The handler runs at some later time, so it looks at the pane's state as it
                    // is then; if the palette has already gone, there is nothing to close and no
                    // redraw to ask for.
                    if (pane.palette) pane.close_palette(c);
                }))
            .child(ui::div()
                       .flex_row()
                       .items_center()
                       .gap(ui::px(12 * z))
                       .p_x(ui::px(16 * z))
                       .p_y(ui::px(12 * z))
                       .border_b(1)
                       .border_color(theme.surface_strong)
                       .text_size(ui::px(16 * z))
                       .child(ui::svg("search.svg")
                                  .size(ui::px(18 * z))
                                  .flex_none()
                                  .text_color(theme.muted))
                       .when(open.input.has_value(), [&](ui::Div d) {
                           // The field takes the rest of the line beside the icon. It is drawn
                           // from the entity held in the palette, so its text and focus last from
                           // one redraw to the next.
                           return std::move(d).child(ui::div().flex_1().min_w(ui::px(0)).child(
                               ui::view(*open.input, window, cx)));
                       }));
    // The notice sits between the field and the list, outside the scrolling part, so it stays
    // visible while the entries below it are scrolled.
    if (const auto* notice = std::get_if<palette::Notice>(&open.found)) {
        panel = std::move(panel).child(ui::div()
                                           .text_size(ui::px(14 * z))
                                           .text_color(theme.muted)
                                           .p_x(ui::px(16 * z))
                                           .pb(ui::px(12 * z))
                                           .child(notice->text));
    }
    panel = std::move(panel).child(std::move(list));

    // The layer is laid over the pane from its top left corner at full width and only places the
    // panel: centred across, 96 down at zoom 1. Aligning to the start keeps the panel's top edge
    // still while the number of rows changes.
    return ui::div()
        .id("palette-layer")
        .absolute()
        .top(ui::px(0))
        .left(ui::px(0))
        .w_full()
        .flex_row()
        .justify_center()
        .items_start()
        .pt(ui::px(96 * z))
        .child(std::move(panel));
}
