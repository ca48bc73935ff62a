/*
 * Turns Escape into one step back at a time, before and after sign-in, and copies the transcript
 * selection to the clipboard.
 */
#include "desktop/desktop.h"
#include "main/velmora.h"
#include "ui/window.h"

// The earlier cases return, so a press with the Kiln menu open while the voice is busy closes only
// the menu; a second press stops the voice.
void Velmora::escape(ui::Window& window, ui::Context<Velmora>& cx) {
    if (kiln.menu) {
        kiln.menu = false;
        cx.notify();
        return;
    }
    if (voice.busy()) {
        voice.stop();
        cx.notify();
        return;
    }
    if (find && !palette) return close_find(window, cx);
    stop(cx);
}

bool Velmora::can_go_back(const ui::App& app) const {
    if (signed_in) return false;
    const Desktop* root = desktop(app);
    // A remembered `last_parked` is not enough: it must still be in `parked`.
    return root && root->last_parked && root->parked.contains(*root->last_parked);
}

void Velmora::sign_in_escape(ui::Context<Velmora>& cx) {
    const bool under_way = std::holds_alternative<SignIn::Starting>(sign_in.now) ||
                           std::holds_alternative<SignIn::Waiting>(sign_in.now);
    if (under_way || can_go_back(cx)) cx.emit(AccountAction{AccountAction::Back{}});
}

void Velmora::copy_selection(ui::Context<Velmora>& cx) {
    const auto* selection = cx.try_global<markdown::Selection>();
    if (!selection) return;
    if (auto text = markdown::selected_text(*selection)) cx.write_to_clipboard(*text);
}
