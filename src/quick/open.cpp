#include "main/velmora.h"
#include "quick/quick.h"

void Velmora::quick_ask(ui::Context<Velmora>& cx) {
    if (!client || !agent) {
        cx.activate();
        return;
    }
    // Opened after this update, so that the panel can read the pane.
    cx.App::defer([pane = cx.weak_entity()](ui::App& app) {
        if (std::optional<ui::Entity<Velmora>> shown = pane.upgrade()) quick::open(*shown, app);
    });
}
