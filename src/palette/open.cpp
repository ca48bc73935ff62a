// Opening the command palette, or closing it when it is open.
#include "main/velmora.h"
#include "ui/window.h"

void Velmora::open_palette(ui::Window& window, ui::Context<Velmora>& cx) {
    if (!client) return;
    if (palette) {
        close_palette(cx);
        focus_composer(window, cx);
        return;
    }
    menu.reset();
    kiln.menu = false;
    if (voice.busy()) voice.stop();
    palette.emplace();
    cx.notify();
}
