/*
 * Adds a press handler and a click handler to a button, both working on the pane's single `menu`
 * value.
 */
#include "main/menu_button.h"

ui::Div toggles_menu(ui::Div button, PaneMenu::Which which, ui::Context<Velmora>& cx) {
    return std::move(button)
        .capture_mouse_down(cx.listener(
            [which](Velmora& p, const ui::MouseDownEvent& e, ui::Window&, ui::Context<Velmora>& c) {
                // Other presses pass through untouched, including one made while a different menu
                // is open.
                if (e.button != ui::MouseButton::Left || !p.menu || p.menu->which != which) return;
                p.menu.reset();
                c.notify();
                c.stop_propagation();
            }))
        .on_click(cx.listener(
            [which](Velmora& p, const ui::ClickEvent&, ui::Window&, ui::Context<Velmora>& c) {
                // Opening replaces whichever other menu was open and begins at its main page.
                if (p.menu && p.menu->which == which)
                    p.menu.reset();
                else
                    p.menu = PaneMenu{which, PaneMenu::Page::Main};
                c.notify();
            }));
}
