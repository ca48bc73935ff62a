/*
 * Gathers what the rail shows of updates; a field stays empty when its source, the root view or
 * the updater, is absent.
 */
#include "rail/updates.h"

#include "desktop/desktop.h"
#include "main/velmora.h"
#include "updater/updater.h"

namespace rail {

Updates updates(const Velmora& pane, const ui::App& app) {
    Updates found;
    if (const Desktop* root = pane.desktop(app)) found.offer = root->update;
    if (const auto* updater = app.try_global<updater::Updates>())
        found.automatic = updater->automatic;
    return found;
}

}  // namespace rail
