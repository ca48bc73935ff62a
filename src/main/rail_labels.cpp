// The rail's labels, on or off, kept across restarts.
#include "main/velmora.h"
#include "preferences/preferences.h"
#include "ui/window.h"
#include "zoom/zoom.h"

void Velmora::toggle_labels(ui::Window& window, ui::Context<Velmora>& cx) {
    // A secondary pane leaves the change to its host, after the current update; the window is
    // looked up again by id because it may have closed by then.
    if (host) {
        static_cast<ui::App&>(cx).defer([host = *host, id = window.id()](ui::App& app) {
            ui::Window* w = app.window(id);
            if (!w) return;
            host.update(app, [&](Velmora& primary, ui::Context<Velmora>& hcx) {
                primary.toggle_labels(*w, hcx);
            });
        });
        return;
    }
    // At zoom 1.25 the narrowest window that accepts the toggle is 700 px.
    if (!client || window.viewport_size().width < 560 * zoom::LEVEL) return;
    rail_labels = !rail_labels;
    // The new value is captured by copy, so the background write does not touch the pane.
    cx.background_executor()
        .spawn([on = rail_labels] { preferences::set("railLabels", preferences::Json(on)); })
        .detach();
    account_menu = false;
    cx.notify();
}
