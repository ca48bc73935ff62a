/*
 * Builds one agent's entry in the messenger list: a clickable row with an avatar, a label line and
 * a preview line, and, when the agent is expanded, a card of its threads beneath. The pieces are
 * made inside out and then moved into their parents. Click handlers run long after the build, so
 * they capture names and keys by value instead of pointing into the row's data. Expansion lives in
 * the view's `expanded` set: the caret changes it and the next build reads it. Threads open
 * through Messenger::go, while settings and "All threads" reach the owning Velmora through a
 * handle that may have expired.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

#include "controls/controls.h"
#include "main/composer_tip.h"
#include "main/velmora.h"
#include "messenger/messenger.h"
#include "platform/text/case.h"
#include "ui/div.h"
#include "ui/image.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace messenger {

namespace {

// The row and the card entries carry a 1 px border in this colour while unselected, so that
// selecting one changes the border's colour and not the layout.
const ui::Hsla kClear = ui::hsla(0, 0, 0, 0);

// Builds an element id: named("dot", "ada") gives "m-dot-ada". The kind keeps the parts of one row
// apart, and the agent's name keeps the rows apart, so two rows with the same name would share
// ids.
std::string named(const char* kind, const std::string& name) {
    return std::string("m-") + kind + "-" + name;
}

// An agent's name as one path segment: everything but the unreserved characters is
// percent-encoded, so no name can reach another page of the service.
std::string path_segment(const std::string& text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are read as unsigned: std::isalnum is undefined for negative values other than
    // EOF, and a negative c would give a negative index in the shift below.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // The high four bits give the first digit and the low four the second: '/' is 0x2F, so
            // 2 and 15 pick "%2F". Text outside ASCII is encoded byte by byte.
            out += '%';
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    return out;
}

// The round button over the row's right end: settings at the top, the caret below it.
ui::Div icon_button(std::string id, float top, const Theme& theme) {
    // The button is placed against the row, which is `relative`. Offsets are given at zoom 1 and
    // scaled here: the caret's top of 25 plus its size of 24 ends at 49, the height of the row's
    // padding and two lines (5 + 20 + 1 + 18 + 5).
    const float z = zoom::LEVEL;
    return ui::div()
        .id(std::move(id))
        .absolute()
        .right(ui::px(6 * z))
        .top(ui::px(top * z))
        .size(ui::px(24 * z))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded_full()
        .cursor_pointer()
        .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); });
}

}  // namespace

// One line of an agent's expanded card: a recent thread or "All threads".
ui::Div card_entry(std::string id, float text_px, const Theme& theme) {
    // Gives the shared look alone; the caller adds the click handler, the text and, for the open
    // thread, the selected colours.
    const float z = zoom::LEVEL;
    return ui::div()
        .id(std::move(id))
        .h(ui::px(30 * z))
        .p_x(ui::px(8 * z))
        .rounded(9 * z)
        .border(1)
        .border_color(kClear)
        .flex_row()
        .items_center()
        .gap(ui::px(8 * z))
        .text_size(ui::px(text_px * z))
        .text_color(theme.muted)
        .cursor_pointer()
        .hover([text = theme.text, pressed = theme.pressed](ui::StyleRefinement s) {
            return s.text_color(text).bg(pressed);
        });
}

// Returns the bare row for a collapsed agent, or the row and its thread entries inside one
// bordered card. `open` holds pairs of an agent's name and a thread's key, one for each
// conversation to be marked as open.
ui::AnyElement Messenger::row(api::MessengerRow r, const Open& open, const Theme& theme,
                              ui::Window& window, ui::Context<Messenger>& cx) {
    const float z = zoom::LEVEL;
    // Any open thread of the agent makes its row current; the card's entries below compare the
    // thread's key as well.
    const bool current = std::any_of(open.begin(), open.end(),
                                     [&](const auto& pair) { return pair.first == r.name; });
    // A name can stay in `expanded` after its threads have gone. It then counts as collapsed,
    // because the caret is drawn for agents with threads and an empty card could not be closed
    // again.
    const bool is_expanded = expanded.contains(r.name) && !r.threads.empty();
    const bool is_unread = unread(r);
    const bool waiting = r.state == state::Activity::Waiting;
    // Ties the hover effects together: with the pointer anywhere on this row, the status at the
    // right hides and the buttons show. The agent's name in it keeps other rows from reacting.
    const std::string group = named("hover", r.name);

    // The avatar: the picture when it is loaded, else the label's initial in a ring.
    ui::Div circle = ui::div().size(ui::px(36 * z)).rounded_full().overflow_hidden();
    std::optional<bluesky::pictures::Picture> picture;
    // An avatar that has no entry in `pictures` leaves `picture` empty, and the row falls back to
    // the initial just as it does for an agent without an avatar.
    if (r.avatar) {
        if (auto it = pictures.find(*r.avatar); it != pictures.end()) picture = it->second;
    }
    if (picture) {
        circle = std::move(circle).child(
            ui::img(*picture).object_fit(ui::ObjectFit::Cover).size_full().rounded_full());
    } else {
        // A label that yields no initial shows "A", so the ring is not left blank.
        circle = std::move(circle)
                     .border(1)
                     .border_color(theme.border)
                     .flex_row()
                     .items_center()
                     .justify_center()
                     .child(controls::display(
                         platform::first_alphanumeric_upper(r.label).value_or("A"), 16));
    }
    ui::Div avatar = ui::div()
                         .relative()
                         .flex_none()
                         .size(ui::px(36 * z))
                         .child(std::move(circle))
                         .when(r.state == state::Activity::Running, [&](ui::Div d) {
                             // The ring surrounds the picture with 4 px on each side: 36 + 4 + 4 =
                             // 44. It is a child of the outer box, since the circle clips its
                             // overflow and would cut it off, and it is absolute so that starting
                             // or ending a run does not move the row.
                             return std::move(d).child(ui::div()
                                                           .id(named("ring", r.name))
                                                           .absolute()
                                                           .top(ui::px(-4 * z))
                                                           .left(ui::px(-4 * z))
                                                           .size(ui::px(44 * z))
                                                           .rounded_full()
                                                           .border(2)
                                                           .border_color(theme.muted));
                         });

    // The status is hidden on hover, making way for the settings button at the same place. The
    // minimum width of 24 matches that button, so the label leaves room for it even when there is
    // neither an icon nor a time.
    ui::Div right = ui::div()
                        .flex_none()
                        .min_w(ui::px(24 * z))
                        .flex_row()
                        .items_center()
                        .justify_end()
                        .gap(ui::px(4 * z))
                        .text_size(ui::px(12 * z))
                        .text_color(theme.muted)
                        .group_hover(group, [](ui::StyleRefinement s) { return s.invisible(); });
    if (waiting)
        right = std::move(right).child(
            ui::svg("inbox.svg").size(ui::px(14 * z)).flex_none().text_color(theme.text));
    if (r.when) right = std::move(right).child(*r.when);

    // The label takes the width left between the dot and the status. Its minimum width of 0 lets
    // it shrink below its text's length, without which a long label would push the status out
    // instead of being truncated.
    ui::Div first_line =
        ui::div()
            .flex_row()
            .items_center()
            .gap(ui::px(6 * z))
            .h(ui::px(20 * z))
            .when(is_unread,
                  [&](ui::Div d) {
                      return std::move(d).child(ui::div()
                                                    .id(named("dot", r.name))
                                                    .size(ui::px(6 * z))
                                                    .flex_none()
                                                    .rounded_full()
                                                    .bg(theme.text));
                  })
            .child(ui::div()
                       .flex_1()
                       .min_w(ui::px(0))
                       .truncate()
                       .text_size(ui::px(15 * z))
                       .font_weight(is_unread ? ui::kWeightBold : ui::kWeightMedium)
                       .child(r.label))
            .child(std::move(right));

    // The right padding keeps the preview clear of the caret, which is there only for agents with
    // threads: the caret's inner edge is 6 + 24 = 30 px from the row's right side, and 22 here
    // plus the row's own 8 make the same 30. Waiting brightens the text, while unread also makes
    // it bold.
    ui::Div second_line =
        ui::div()
            .h(ui::px(18 * z))
            .when(!r.threads.empty(), [&](ui::Div d) { return std::move(d).pr(ui::px(22 * z)); })
            .child(ui::div()
                       .truncate()
                       .text_size(ui::px(13 * z))
                       .text_color(waiting || is_unread ? theme.text : theme.muted)
                       .when(is_unread,
                             [](ui::Div d) { return std::move(d).font_weight(ui::kWeightBold); })
                       .child(r.line));

    ui::Div settings =
        icon_button(named("settings", r.name), 3, theme)
            .invisible()
            .group_hover(group, [](ui::StyleRefinement s) { return s.visible(); })
            .tooltip(composer_hint("Settings", window))
            .on_click(cx.listener([name = r.name](Messenger& m, const ui::ClickEvent&, ui::Window&,
                                                  ui::Context<Messenger>& mcx) {
                // The button lies inside the row, so without this the click would go on to the
                // row's handler and open the conversation too.
                mcx.stop_propagation();
                // The handle does not keep the owner alive; once the owner is gone the click does
                // nothing.
                if (std::optional<ui::Entity<Velmora>> owner = m.pane.upgrade()) {
                    owner->update(mcx, [&](Velmora& p, ui::Context<Velmora>& pcx) {
                        // The name is encoded before it is joined to the path: "a b" gives
                        // "/agents/a%20b/settings".
                        p.open_web("/agents/" + path_segment(name) + "/settings", pcx);
                    });
                }
            }))
            .child(ui::svg("settings.svg").size(ui::px(16 * z)).text_color(theme.text));

    // `relative` makes this row the anchor for the two absolute buttons. A click opens the thread
    // that the row named when it was built.
    ui::Div agent_row =
        ui::div()
            .id(named("row", r.name))
            .group(group)
            .relative()
            .flex_row()
            .items_center()
            .gap(ui::px(10 * z))
            .p_x(ui::px(8 * z))
            .p_y(ui::px(5 * z))
            .rounded(14 * z)
            .cursor_pointer()
            .border(1)
            .border_color(kClear)
            .on_click(cx.listener([name = r.name, thread = r.thread](
                                      Messenger& m, const ui::ClickEvent&, ui::Window&,
                                      ui::Context<Messenger>& mcx) { m.go(name, thread, mcx); }))
            .child(std::move(avatar))
            .child(ui::div()
                       .flex_1()
                       .min_w(ui::px(0))
                       .flex_col()
                       .gap(ui::px(1 * z))
                       .child(std::move(first_line))
                       .child(std::move(second_line)))
            .child(std::move(settings));
    // A collapsed row is either marked as current or given a hover colour. An expanded one gets
    // neither, since the card around it supplies the background and the open entry shows the
    // selection.
    if (current && !is_expanded) {
        agent_row = std::move(agent_row).border_color(theme.border).bg(theme.pressed);
    } else if (!is_expanded) {
        agent_row = std::move(agent_row).hover(
            [c = theme.hover](ui::StyleRefinement s) { return s.bg(c); });
    }
    if (!r.threads.empty()) {
        ui::Div caret =
            icon_button(named("more", r.name), 25, theme)
                .tooltip(composer_hint("Recent threads", window))
                .on_click(cx.listener([name = r.name](Messenger& m, const ui::ClickEvent&,
                                                      ui::Window&, ui::Context<Messenger>& mcx) {
                    mcx.stop_propagation();
                    // erase returns how many names it removed: 1 means the agent was expanded and
                    // is now collapsed, 0 means it was collapsed and has to be inserted.
                    if (!m.expanded.erase(name)) m.expanded.insert(name);
                    mcx.notify();
                }))
                .child(ui::svg("caret.svg")
                           .rotate(is_expanded ? std::numbers::pi_v<float> : 0.0f)
                           .size(ui::px(16 * z))
                           .text_color(theme.muted));
        // The caret of an expanded or current row stays in view; on other rows it appears with the
        // hover.
        if (!is_expanded && !current) {
            caret = std::move(caret).invisible().group_hover(
                group, [](ui::StyleRefinement s) { return s.visible(); });
        }
        agent_row = std::move(agent_row).child(std::move(caret));
    }

    ui::Div block = ui::div().flex_none().flex_col().child(std::move(agent_row));
    if (!is_expanded) return block;

    std::vector<ui::AnyElement> entries;
    for (const api::MessengerThread& t : r.threads) {
        // The name and the key must both match, so an equal key under another agent does not mark
        // this entry.
        const bool is_open = std::any_of(open.begin(), open.end(), [&](const auto& pair) {
            return pair.first == r.name && pair.second == t.rkey;
        });
        entries.push_back(
            card_entry("m-th-" + r.name + "-" + t.rkey, 13, theme)
                .when(is_open,
                      [&](ui::Div d) {
                          return std::move(d)
                              .bg(theme.background)
                              .border_color(theme.border)
                              .text_color(theme.text)
                              .font_weight(ui::kWeightMedium);
                      })
                .on_click(cx.listener([name = r.name, rkey = t.rkey](
                                          Messenger& m, const ui::ClickEvent&, ui::Window&,
                                          ui::Context<Messenger>& mcx) { m.go(name, rkey, mcx); }))
                .child(ui::div().flex_1().min_w(ui::px(0)).truncate().child(
                    t.name.empty() ? std::string("Untitled") : t.name))
                .child(ui::div()
                           .flex_none()
                           .text_size(ui::px(12 * z))
                           .text_color(theme.muted)
                           .child(t.when)));
    }
    // The last entry leads to the full list, as the card holds just the threads that came with the
    // row.
    entries.push_back(
        card_entry(named("all", r.name), 12, theme)
            .mt(ui::px(2 * z))
            .on_click(cx.listener([name = r.name](Messenger& m, const ui::ClickEvent&,
                                                  ui::Window& w, ui::Context<Messenger>& mcx) {
                // The work waits until the current update has finished. The pane or the window may
                // be gone by then, so the callback holds a handle and an id and looks both up
                // again, giving up if either fails.
                mcx.App::defer([pane = m.pane, name, window = w.id()](ui::App& app) {
                    const std::optional<ui::Entity<Velmora>> owner = pane.upgrade();
                    ui::Window* shown_in = app.window(window);
                    if (!owner || !shown_in) return;
                    owner->update(app, [&](Velmora& p, ui::Context<Velmora>& pcx) {
                        // The agent is chosen before its threads are shown; the other order would
                        // show the list while the previous agent was still selected.
                        p.choose_agent(name, pcx);
                        p.show_threads(false, *shown_in, pcx);
                    });
                });
            }))
            .child("All threads"));

    // The left padding lines the entries' text up with the row's label at zoom 1: 46 + 1 for the
    // border + 8 for the padding is 55, and the row has 1 + 8 + 36 for the avatar + 10 for the
    // gap, also 55.
    return std::move(block)
        .m_y(ui::px(2 * z))
        .pb(ui::px(6 * z))
        .rounded(16 * z)
        .border(1)
        .border_color(theme.surface_strong)
        .bg(theme.hover)
        .child(ui::div()
                   .pl(ui::px(46 * z))
                   .pr(ui::px(6 * z))
                   .pt(ui::px(2 * z))
                   .flex_col()
                   .gap(ui::px(1 * z))
                   .children(std::move(entries)));
}

}  // namespace messenger
