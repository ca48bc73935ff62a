/*
 * Builds the agents pane: a title bar with a button for a new agent, a search box and the
 * scrolling list of rows. The rows come from shown(), which applies the search, and the owning
 * Velmora tells which agent and thread are open. The click and key handlers run after render has
 * returned, so they hold copies or weak handles and look the owner up again through pane, which
 * may be gone by then.
 */
#include <utility>

#include "controls/controls.h"
#include "main/actions.h"
#include "main/composer_tip.h"
#include "main/velmora.h"
#include "messenger/messenger.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace messenger {

ui::AnyElement Messenger::render(ui::Window& window, ui::Context<Messenger>& cx) {
    const Theme theme = cx.global<Theme>();
    // Lengths in px are multiplied by z, so at 1.5 the 32 pixel button becomes 48; border widths
    // stay 1.
    const float z = zoom::LEVEL;

    Open open;
    if (std::optional<ui::Entity<Velmora>> owner = pane.upgrade()) {
        const Velmora& p = owner->read(cx);
        // The thread goes along only on the Threads page; on another page the pair holds the agent
        // alone. With no owner or no agent, open stays empty.
        if (p.agent) open.emplace_back(*p.agent, p.page == View::Threads ? p.thread : std::nullopt);
    }

    const std::vector<api::MessengerRow> listed = shown(cx);
    std::vector<ui::AnyElement> entries;
    entries.reserve(listed.size() + 1);
    for (const api::MessengerRow& r : listed) entries.push_back(row(r, open, theme, window, cx));
    // Until an answer has been accepted an empty list shows no note, since the agents are not
    // known yet. After that the note tells two cases apart: no rows at all, or rows of which none
    // matches the search.
    if (listed.empty() && loaded) {
        entries.push_back(ui::div()
                              .id("agents-note")
                              .p_x(ui::px(10 * z))
                              .p_y(ui::px(8 * z))
                              .text_size(ui::px(14 * z))
                              .text_color(theme.muted)
                              .child(rows.empty() ? "No agents yet" : "No agents match"));
    }

    // Copied out here because the click handler below runs later, when this cx can no longer be
    // used.
    const ui::FocusHandle search_focus = search.read(cx).focus_handle;
    ui::Div top =
        controls::titlebar(ui::div().id("agents-top"))
            .flex_none()
            .flex_row()
            .items_center()
            .pt(ui::px(18 * z))
            .pb(ui::px(8 * z))
            .pl(ui::px(18 * z))
            .pr(ui::px(16 * z))
            .child(ui::div().flex_1().child(controls::display("Agents", 20)))
            .child(ui::div()
                       .id("new-agent")
                       .size(ui::px(32 * z))
                       .flex_row()
                       .items_center()
                       .justify_center()
                       .rounded_full()
                       .border(1)
                       .border_color(theme.border)
                       .cursor_pointer()
                       .hover([c = theme.hover](ui::StyleRefinement s) { return s.bg(c); })
                       .occlude()
                       .tooltip(composer_hint("New agent", window))
                       .on_click(cx.listener([](Messenger& m, const ui::ClickEvent&, ui::Window&,
                                                ui::Context<Messenger>& mcx) {
                           const std::optional<ui::Entity<Velmora>> owner = m.pane.upgrade();
                           if (!owner) return;
                           owner->update(mcx, [](Velmora& p, ui::Context<Velmora>& pcx) {
                               p.open_web("/agents/new", pcx);
                           });
                       }))
                       .child(ui::svg("plus.svg").size(ui::px(18 * z)).text_color(theme.text)));

    // The click handler sits on the whole box, so pressing the icon or the padding focuses the
    // input too.
    ui::Div search_box =
        ui::div()
            .id("agents-search")
            .flex_none()
            .h(ui::px(32 * z))
            .m_x(ui::px(16 * z))
            .mt(ui::px(2 * z))
            .mb(ui::px(8 * z))
            .p_x(ui::px(12 * z))
            .flex_row()
            .items_center()
            .gap(ui::px(8 * z))
            .rounded_full()
            .border(1)
            .border_color(theme.border)
            .text_size(ui::px(14 * z))
            .on_click([search_focus](const ui::ClickEvent&, ui::Window& w, ui::App&) {
                search_focus.focus(w);
            })
            .on_action<velmora::Escape>(
                [self = cx.weak_entity()](const velmora::Escape&, ui::Window& w, ui::App& app) {
                    // Escape leaves the search: emptying the text brings the full list back, and
                    // the keyboard goes to the owner's composer. With the owner gone only the text
                    // is emptied.
                    self.update(app, [&](Messenger& m, ui::Context<Messenger>& mcx) {
                        m.search.update(
                            mcx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
                                input.set_text("", w, icx);
                            });
                        if (std::optional<ui::Entity<Velmora>> owner = m.pane.upgrade())
                            owner->read(mcx).composer.read(mcx).focus_handle.focus(w);
                        mcx.notify();
                    });
                })
            .child(ui::svg("search.svg").size(ui::px(15 * z)).flex_none().text_color(theme.muted))
            .child(ui::div().flex_1().min_w(ui::px(0)).child(ui::view(search, window, cx)));

    // The title bar and the search box are flex_none and keep their height, and the list takes the
    // rest. Its minimum height of 0 lets it be shorter than its rows, which then scroll inside it
    // instead of stretching the frame.
    return ui::div()
        .id("agents-frame")
        .size_full()
        .flex_col()
        .bg(theme.background)
        .border_r(1)
        .border_color(theme.surface_strong)
        .text_color(theme.text)
        .font_family("Libre Franklin")
        .child(std::move(top))
        .child(std::move(search_box))
        .child(ui::div()
                   .id("agents")
                   .flex_1()
                   .min_h(ui::px(0))
                   .overflow_y_scroll()
                   .p_x(ui::px(8 * z))
                   .pt(ui::px(4 * z))
                   .pb(ui::px(8 * z))
                   .flex_col()
                   .children(std::move(entries)));
}

}  // namespace messenger
