// Parking a pane while another account is shown, and showing it again.
#include "main/velmora.h"

void Velmora::suspend(ui::Context<Velmora>& cx) {
    suspended = true;
    voice.stop();
    account_menu = false;
    kiln.menu = false;
    menu.reset();
    palette.reset();
    follow_task.reset();
    if (following.run()) following = {};
    inbox.watch.reset();
    ++inbox.generation;
    dismiss_approvals(cx);
    cx.notify();
}

void Velmora::resume(const api::Login& login, ui::Context<Velmora>& cx) {
    suspended = false;
    if (!client || client->login() != login) client.emplace(login);
    account_handle = login.handle;
    read_history(false, cx);
}
