#include "rail/updates.h"

#include "desktop/desktop.h"
#include "main/velmora.h"

namespace rail {

Updates updates(const Velmora& pane, const ui::App& app) {
    Updates found;
    if (const Desktop* root = pane.desktop(app)) found.offer = root->update;
    // No self-updater runs in this build yet, so there is no automatic-updates state to read.
    return found;
}

}  // namespace rail
