#include "api/white_space.h"
#include "main/velmora.h"

bool Velmora::can_send(const ui::App& app) const {
    if (voice.busy() || !client) return false;
    const std::optional<workspace::Address> to = destination();
    if (!to || workspace.current != to) return false;
    // Pictures alone are a message; blanks alone are not.
    return !api::trim_white(composer.read(app).text()).empty() || !attachments.empty();
}
