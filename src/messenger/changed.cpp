#include "main/velmora.h"

void Velmora::messenger_changed(ui::Context<Velmora>& cx) {
    if (messenger) messenger->update(cx, [](messenger::Messenger&, auto& mcx) { mcx.notify(); });
}
