// The saved accounts as rows, for the sign-in screen and the account menu.
#include "desktop/desktop.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "ui/svg.h"
#include "zoom/zoom.h"

// Builds one row for each saved sign-in that has a did, in the order accounts.here() gives them.
// The list and the avatars are read from the Desktop view, and a click only emits a Switch,
// leaving the change of pane to Desktop.
std::vector<ui::AnyElement> Velmora::account_rows(const Theme& theme,
                                                  ui::Context<Velmora>& cx) const {
    std::vector<ui::AnyElement> rows;
    const Desktop* root = desktop(cx);
    // Without a Desktop view there is no list to read, so the caller gets no rows.
    if (!root) return rows;
    const float z = zoom::LEVEL;
    std::uint64_t position = 0;
    for (const api::Login& login : root->accounts.here()) {
        if (login.did.empty()) continue;
        // All three must hold: a pane that is not signed in marks no row as its own, so every row
        // there can be clicked.
        const bool own = signed_in && client && client->login().did == login.did;
        ui::Div row = ui::div()
                          .id(ui::ElementId("account-row", position++))
                          .flex_row()
                          .items_center()
                          .gap(ui::px(12 * z))
                          .h(ui::px(40 * z))
                          .flex_none()
                          .p_x(ui::px(12 * z))
                          .rounded(12 * z)
                          .text_size(ui::px(14 * z))
                          .text_color(theme.text)
                          .child(root->face(login, theme, 24))
                          .child(ui::div().flex_1().min_w(ui::px(0)).truncate().child(
                              login.handle.empty() ? "Account" : login.handle));
        // The pane's own account gets a mark and no click handler, so it cannot ask to switch to
        // itself.
        if (own) {
            row = std::move(row).child(
                ui::svg("copied.svg").size(ui::px(16 * z)).flex_none().text_color(theme.text));
        } else {
            row = std::move(row)
                      .cursor_pointer()
                      .hover([c = theme.pressed](ui::StyleRefinement s) { return s.bg(c); })
                      .on_click(cx.listener([login](Velmora&, const ui::ClickEvent&, ui::Window&,
                                                    ui::Context<Velmora>& c) {
                          // The handler holds its own copy of the login, since it runs long after
                          // the loop's reference is gone.
                          c.emit(AccountAction{AccountAction::Switch{login}});
                      }));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
