/*
 * Drops the pane's palette state and asks for a redraw.
 */
#include "main/velmora.h"

void Velmora::close_palette(ui::Context<Velmora>& cx) {
    palette.reset();
    cx.notify();
}
