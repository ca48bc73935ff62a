// The navigation rail of a primary pane, with its account menu.
#include <algorithm>
#include <string>

#include "accounts/accounts.h"
#include "controls/controls.h"
#include "desktop/desktop.h"
#include "main/composer_tip.h"
#include "main/velmora.h"
#include "rail/updates.h"
#include "ui/div.h"
#include "ui/overlay.h"
#include "ui/svg.h"
#include "ui/tooltip.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace {

// The rail's sizes for one frame, from the window and the pane.
struct Measures {
    // The zoom factor. The widths below are stored without it and multiplied by it where they are
    // used.
    float z = 1;
    bool labels = false;   // the labels are shown
    bool room = false;     // the window is wide enough for labels at all
    bool compact = false;  // a low window: tighter gaps
    float width = 76;      // the rail's width, design pixels
    float item = 40;       // the width of a button
};

// Both limits grow with the zoom. A window 600 wide has room for labels at zoom 1, where the limit
// is 560, but not at zoom 1.25, where it is 700.
Measures measure(const Velmora& pane, ui::Window& window) {
    Measures m;
    m.z = zoom::LEVEL;
    const ui::Size viewport = window.viewport_size();
    m.room = viewport.width >= 560 * m.z;
    // The pane's own setting is left alone, so labels hidden by a narrow window come back once it
    // is widened.
    m.labels = pane.rail_labels && m.room;
    m.compact = viewport.height < 520 * m.z;
    m.width = m.labels ? 192 : 76;
    // Leaves 18 on each side of a centred button: 192 gives 156 and 76 gives 40, which is also the
    // button's height, so without labels it is square.
    m.item = m.width - 36;
    return m;
}

// One button: its icon, its label while labels show, else the label as a hover hint.
ui::Div rail_button(ui::ElementId id, ui::AnyElement icon, const std::string& label, bool active,
                    bool tip, const Measures& m, const Theme& theme, ui::Window& window) {
    // The icon arrives already coloured, so callers choose its colour to match active. tip is
    // separate from m.labels because a button may need its hint even while labels show.
    const float z = m.z;
    const ui::Hsla colour = active ? theme.text : theme.muted;
    ui::Div button = ui::div()
                         .id(std::move(id))
                         .occlude()
                         .w(ui::px(m.item * z))
                         .h(ui::px(40 * z))
                         .flex_none()
                         .flex_row()
                         .items_center()
                         .p_x(ui::px(10 * z))
                         .gap(ui::px(12 * z))
                         .rounded(12 * z)
                         .cursor_pointer()
                         .text_color(colour)
                         .child(std::move(icon));
    if (active) {
        // An active button keeps the pressed background and gets no hover style, so pointing at it
        // does not make it look inactive.
        button = std::move(button).bg(theme.pressed);
    } else {
        // The two colours are copied into the closure, so it does not depend on the theme
        // reference staying valid.
        button =
            std::move(button).hover([text = theme.text, bg = theme.hover](ui::StyleRefinement s) {
                return s.text_color(text).bg(bg);
            });
    }
    if (m.labels) {
        // A zero minimum width lets the label shrink and be truncated. Of the 156 design pixels,
        // padding takes 20, the icon 20 and the gap 12, which leaves 104 for text.
        button = std::move(button).child(
            ui::div().min_w(ui::px(0)).text_size(ui::px(14 * z)).truncate().child(label));
    }
    if (tip) button = std::move(button).tooltip(composer_hint(label, window));
    return button;
}

// Drawn at 20 design pixels with a colour of its own; rail_button counts on that width for its
// label space.
ui::AnyElement icon(const char* file, ui::Hsla colour, float z) {
    return ui::svg(file).size(ui::px(20 * z)).flex_none().text_color(colour);
}

// The caller adds the content and the click handler. flex_none keeps each row at full height, so a
// menu too tall for the window scrolls instead of squeezing its rows.
ui::Div menu_row(const char* id, const Theme& theme, float z) {
    return ui::div()
        .id(id)
        .flex_none()
        .p_x(ui::px(12 * z))
        .p_y(ui::px(8 * z))
        .rounded(10 * z)
        .text_size(ui::px(14 * z))
        .text_color(theme.text)
        .cursor_pointer()
        .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); });
}

ui::AnyElement separator(const Theme& theme, float z) {
    // The line stays one pixel thick at each zoom level, while the space around it scales.
    return ui::div().flex_none().h(ui::px(1)).m_y(ui::px(4 * z)).bg(theme.surface_strong);
}

using Click = std::function<void(Velmora&, ui::Window&, ui::Context<Velmora>&)>;

// Turns a function on the pane, window and context into a click handler and drops the event
// itself. The function is moved into the listener, so what it captures must outlive this frame:
// capture values, not references to locals.
ui::Handler<ui::ClickEvent> clicked(ui::Context<Velmora>& cx, Click fn) {
    return cx.listener([fn = std::move(fn)](Velmora& p, const ui::ClickEvent&, ui::Window& w,
                                            ui::Context<Velmora>& c) { fn(p, w, c); });
}

// Two or more saved sign-ins of this service: the account button then names the account.
bool several_accounts(const Desktop& root) {
    // Counts the saved logins that belong to the service this desktop uses; logins for other
    // services do not count. One match is not enough, since the account button then has nothing to
    // distinguish.
    return std::count_if(root.accounts.logins.begin(), root.accounts.logins.end(),
                         [&](const api::Login& login) {
                             // Only the saved URL is trimmed here, so the comparison relies on
                             // root.url having no trailing slash.
                             return accounts::without_trailing_slashes(login.url) == root.url;
                         }) >= 2;
}

}  // namespace

// Builds the menu for one frame from top to bottom: update switch, accounts, update offer, web
// pages, sign-out. Optional groups are left out entirely when they don't apply. render_rail calls
// this only while account_menu is set and takes care of the positioning.
ui::AnyElement Velmora::account_menu_panel(const Theme& theme, ui::Window& window,
                                           ui::Context<Velmora>& cx) {
    const float z = zoom::LEVEL;
    // Measured again from the same pane and window as in render_rail, so the menu's offset matches
    // the button drawn in this frame.
    const Measures m = measure(*this, window);
    const rail::Updates updates = rail::updates(*this, cx);
    // May be null, so it is tested before each use.
    const Desktop* root = desktop(cx);

    // The left margin moves the menu past the button: 40 + 12 = 52 without labels, 156 + 12 = 168
    // with them. The height limit leaves 12 free above and below, the same distance the anchor
    // keeps from the window's edge. A window 600 high at zoom 1 allows 576, and the max with zero
    // prevents a negative limit in a very low window.
    ui::Div menu = ui::div()
                       .id("account-menu")
                       .occlude()
                       .ml(ui::px((m.item + 12) * z))
                       .w(ui::px(280 * z))
                       .max_h(ui::px(std::max(0.0f, window.viewport_size().height - 24 * z)))
                       .overflow_y_scroll()
                       .p(ui::px(6 * z))
                       .bg(theme.background)
                       .border(1)
                       .border_color(theme.border)
                       .rounded(18 * z)
                       .flex_col()
                       .text_color(theme.text)
                       .on_mouse_down_out(cx.listener([](Velmora& p, const ui::MouseDownEvent&,
                                                         ui::Window&, ui::Context<Velmora>& c) {
                           // The menu may have been closed already by the same press, in which
                           // case there is nothing to redraw.
                           if (!p.account_menu) return;
                           p.account_menu = false;
                           c.notify();
                       }));
    // Two questions in one value: whether it is present decides if the row exists, and what it
    // holds picks the wording. A present false gives "Turn on automatic updates"; an empty value
    // gives no row.
    if (updates.automatic) {
        menu = std::move(menu).child(
            menu_row("automatic-updates", theme, z)
                .child(*updates.automatic ? "Turn off automatic updates"
                                          : "Turn on automatic updates")
                .on_click(clicked(cx, [](Velmora&, ui::Window&, ui::Context<Velmora>& c) {
                    // The pane does not change the setting itself; it emits an event and leaves
                    // the work to whoever subscribes.
                    c.emit(AccountAction{AccountAction::ToggleUpdates{}});
                })));
    }
    menu = std::move(menu).children(account_rows(theme, cx));
    // The row is left out only when a desktop exists and reports from_environment. With no desktop
    // at all it is still shown.
    if (!(root && root->from_environment())) {
        menu = std::move(menu).child(
            menu_row("add-account", theme, z)
                .child("Add an account")
                .on_click(clicked(cx, [](Velmora&, ui::Window&, ui::Context<Velmora>& c) {
                    c.emit(AccountAction{AccountAction::Add{}});
                })));
    }
    menu = std::move(menu).child(separator(theme, z));
    // The offer brings its own separator, so without an offer there are not two lines in a row.
    if (updates.offer) {
        menu =
            std::move(menu)
                .child(menu_row("update", theme, z)
                           .flex_col()
                           .child(updates.offer->label)
                           .child(ui::div()
                                      .text_size(ui::px(12 * z))
                                      .text_color(theme.muted)
                                      .child(updates.offer->detail))
                           .on_click(clicked(cx,
                                             [path = updates.offer->url](Velmora& p, ui::Window&,
                                                                         ui::Context<Velmora>& c) {
                                                 // The path was copied into the handler, because
                                                 // updates is a local of this frame and is gone by
                                                 // the time of a click.
                                                 p.account_menu = false;
                                                 p.open_web(path, c);
                                                 c.notify();
                                             })))
                .child(separator(theme, z));
    }
    return std::move(menu)
        .child(menu_row("open-web", theme, z)
                   .child("Open Velmora in the browser")
                   .on_click(clicked(cx, [](Velmora& p, ui::Window&,
                                            ui::Context<Velmora>& c) { p.open_web("/", c); })))
        .child(menu_row("docs", theme, z)
                   .child("Docs")
                   .on_click(clicked(cx, [](Velmora& p, ui::Window&,
                                            ui::Context<Velmora>& c) { p.open_web("/docs", c); })))
        .child(separator(theme, z))
        .child(menu_row("sign-out", theme, z)
                   .child("Sign out")
                   .on_click(clicked(cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) {
                       // Cleared before signing out, so the menu is not left marked as open by
                       // whatever sign_out does to the pane.
                       p.account_menu = false;
                       p.sign_out(c);
                   })));
}

// Builds the rail from top to bottom: logo, page buttons that can scroll, a spacer, then the label
// switch, settings and account. Handlers change the pane's state or call its methods, and the next
// render draws the result; the rail keeps no state of its own.
ui::AnyElement Velmora::render_rail(const Theme& theme, ui::Window& window,
                                    ui::Context<Velmora>& cx) {
    const Measures m = measure(*this, window);
    const float z = m.z;
    // Already multiplied by z, unlike the numbers in Measures, so it goes into ui::px as it is.
    const float gap = (m.compact ? 2 : 6) * z;
    const rail::Updates updates = rail::updates(*this, cx);

    // Covers what the page buttons share: the highlight for the current page, a matching icon
    // colour and a hint while labels are hidden. It captures locals by reference and is called
    // only within this function. The click handler is left to the caller because Inbox and Threads
    // need their own.
    auto page_button = [&](const char* id, const char* file, const char* text, View view) {
        const bool active = page == view;
        return rail_button(id, icon(file, active ? theme.text : theme.muted, z), text, active,
                           !m.labels, m, theme, window);
    };
    // The view is copied into the click handler, which runs after this function has returned.
    auto go = [&](View view) {
        return clicked(
            cx, [view](Velmora& p, ui::Window&, ui::Context<Velmora>& c) { p.show(view, c); });
    };

    // The paddings line the logo up with the buttons. With labels, 9 + 22 + a gap of 11 puts the
    // word at 42, where a button's label starts after 10 + 20 + 12. Without labels, 3 + 34 leaves
    // 3 on the right, which centres the logo in 40.
    ui::Div logo = ui::div()
                       .id("logo")
                       .occlude()
                       .w(ui::px(m.item * z))
                       .h(ui::px(24 * z))
                       .flex_none()
                       .flex_row()
                       .items_center()
                       .gap(ui::px(11 * z))
                       .pl(ui::px((m.labels ? 9 : 3) * z))
                       .mb(ui::px((m.compact ? 8 : 14) * z))
                       .cursor_pointer()
                       .on_click(clicked(cx, [](Velmora& p, ui::Window&,
                                                ui::Context<Velmora>& c) { p.open_web("/", c); }))
                       .child(ui::svg("logo.svg")
                                  .w(ui::px((m.labels ? 22 : 34) * z))
                                  .h(ui::px((m.labels ? 16 : 24) * z))
                                  .flex_none()
                                  .text_color(theme.text));
    if (m.labels) logo = std::move(logo).child(controls::display("Velmora", 20));

    // Positioned relative so that the badge below is placed against this button and not against
    // the rail.
    ui::Div inbox_button =
        page_button("rail-inbox", "inbox.svg", "Inbox", View::Inbox)
            .relative()
            .on_click(clicked(cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) {
                // The button works as a switch: pressed on the inbox page it goes back to the
                // threads. The page is read at the time of the click, not when the button was
                // drawn.
                p.show(p.page == View::Inbox ? View::Threads : View::Inbox, c);
            }));
    // Shows the number of waiting approvals and is absent at zero. The minimum width equals the
    // height of 18, so one digit sits in a circle and longer numbers stretch it into a pill. With
    // labels, a top of 11 centres it in the 40-high button: (40 - 18) / 2.
    if (!inbox.approvals.empty()) {
        inbox_button = std::move(inbox_button)
                           .child(ui::div()
                                      .id("inbox-badge")
                                      .absolute()
                                      .top(ui::px((m.labels ? 11 : 2) * z))
                                      .right(ui::px((m.labels ? 10 : 0) * z))
                                      .h(ui::px(18 * z))
                                      .min_w(ui::px(18 * z))
                                      .p_x(ui::px(5 * z))
                                      .flex_row()
                                      .items_center()
                                      .justify_center()
                                      .rounded_full()
                                      .bg(theme.text)
                                      .text_color(theme.background)
                                      .text_size(ui::px(11 * z))
                                      .font_weight(ui::kWeightMedium)
                                      .child(std::to_string(inbox.approvals.size())));
    }

    ui::Div rows =
        ui::div()
            .id("rail-rows")
            .w_full()
            // Its buttons keep their height while the rail has room for them, and scroll in a
            // rail too low for them; the spacer below takes what is left.
            .flex_grow(0)
            .flex_shrink(1)
            .min_h(ui::px(0))
            .overflow_y_scroll()
            .flex_col()
            .items_center()
            .gap(ui::px(gap))
            .child(
                page_button("rail-home", "home.svg", "Home", View::Home).on_click(go(View::Home)))
            .child(std::move(inbox_button));
    // These three pages are offered only while the pane has an agent. Threads goes through
    // show_threads, which also takes the window, so the plain go handler does not fit.
    if (agent) {
        rows = std::move(rows)
                   .child(page_button("rail-threads", "threads.svg", "Threads", View::Threads)
                              .on_click(clicked(
                                  cx, [](Velmora& p, ui::Window& w,
                                         ui::Context<Velmora>& c) { p.show_threads(true, w, c); })))
                   .child(page_button("rail-memory", "memory.svg", "Memory", View::Memory)
                              .on_click(go(View::Memory)))
                   .child(page_button("rail-routines", "routines.svg", "Routines", View::Routines)
                              .on_click(go(View::Routines)));
    }
    // Added after the agent's pages but outside their condition, so it stays last in the list
    // whether or not there is an agent.
    rows =
        std::move(rows).child(page_button("rail-bluesky", "bluesky.svg", "Bluesky", View::Bluesky)
                                  .on_click(go(View::Bluesky)));

    // The account button names the account only where there are others to tell it from.
    const Desktop* root = desktop(cx);
    // The tests run left to right: root is checked before it is dereferenced, and the client is
    // required because the face below is drawn from its login. If one test fails, the button falls
    // back to the plain icon and "Account".
    const bool named =
        root && several_accounts(*root) && !account_handle.empty() && client.has_value();
    // A named button has a hint even while labels show, so a handle truncated in the label can
    // still be read in full.
    ui::Div account =
        rail_button("account",
                    named ? root->face(client->login(), theme, 20)
                          : icon("account.svg", account_menu ? theme.text : theme.muted, z),
                    named ? account_handle : std::string("Account"), account_menu,
                    named || !m.labels, m, theme, window)
            // A press on the button while its menu is open closes the menu and nothing else.
            .capture_mouse_down(cx.listener(
                [](Velmora& p, const ui::MouseDownEvent& e, ui::Window&, ui::Context<Velmora>& c) {
                    // Other presses pass through untouched, including a left press while the menu
                    // is closed, which then opens it by the click below.
                    if (e.button != ui::MouseButton::Left || !p.account_menu) return;
                    p.account_menu = false;
                    c.notify();
                    // Without this, the press would set the flag from true to false and the click
                    // that follows would flip it back to true, so the button could not close its
                    // own menu.
                    c.stop_propagation();
                }))
            .on_click(clicked(cx, [](Velmora& p, ui::Window&, ui::Context<Velmora>& c) {
                p.account_menu = !p.account_menu;
                c.notify();
            }));

    // Positioned relative, so the update dot is placed against the account button. The menu is
    // added to the same group, next to the button it belongs to.
    ui::Div group =
        ui::div().id("account-group").relative().flex_none().flex_col().child(std::move(account));
    // Marks the button while an update is on offer, using the same value that gives the menu its
    // update row. With labels, a top of 16 centres the dot of 8 in the height of 40.
    if (updates.offer) {
        group = std::move(group).child(ui::div()
                                           .id("update-dot")
                                           .absolute()
                                           .top(ui::px((m.labels ? 16 : 6) * z))
                                           .right(ui::px((m.labels ? 12 : 6) * z))
                                           .size(ui::px(8 * z))
                                           .rounded_full()
                                           .bg(theme.text));
    }
    if (account_menu) {
        // The menu's lower-left corner sits just under the button, so it opens upwards.
        group =
            std::move(group).child(ui::deferred(ui::anchored()
                                                    .anchor(ui::Corner::BottomLeft)
                                                    .snap_to_window(12 * m.z)
                                                    .child(account_menu_panel(theme, window, cx))));
    }

    // The top padding grows with the zoom but does not fall below 44 pixels: zoom 0.8 would give
    // 35.2 and is raised to 44, while zoom 1.5 gives 66. The spacer at the end takes the free
    // height and so pushes whatever is added after it to the bottom.
    ui::Div rail = controls::titlebar(ui::div().id("rail"))
                       .w(ui::px(m.width * z))
                       .h_full()
                       .flex_none()
                       .flex_col()
                       .items_center()
                       .gap(ui::px(gap))
                       .pt(ui::px(std::max(44.0f, 44 * z)))
                       .pb(ui::px((m.compact ? 8 : 16) * z))
                       .border_r(1)
                       .border_color(theme.surface_strong)
                       .child(std::move(logo))
                       .child(std::move(rows))
                       .child(ui::div().id("rail-space").w_full().flex_1().min_h(ui::px(0)));
    // In a window too narrow for labels the switch is left out, since toggling the setting there
    // would change nothing on screen.
    if (m.room) {
        rail = std::move(rail).child(
            rail_button("rail-labels",
                        icon(m.labels ? "hide-labels.svg" : "show-labels.svg", theme.muted, z),
                        m.labels ? "Hide labels" : "Show labels", false, !m.labels, m, theme,
                        window)
                .on_click(clicked(cx, [](Velmora& p, ui::Window& w, ui::Context<Velmora>& c) {
                    p.toggle_labels(w, c);
                })));
    }
    // Added after the spacer and outside the scrolling rows, so settings and the account stay at
    // the bottom, with the account last, while a low window scrolls the page buttons above.
    return std::move(rail)
        .child(
            rail_button("rail-settings", icon("settings.svg", theme.muted, z), "Settings", false,
                        !m.labels, m, theme, window)
                .on_click(clicked(cx, [](Velmora& p, ui::Window&,
                                         ui::Context<Velmora>& c) { p.open_web("/settings", c); })))
        .child(std::move(group));
}
