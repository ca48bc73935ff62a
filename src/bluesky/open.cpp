#include "main/velmora.h"

void Velmora::bluesky_open(bool notifications, ui::Context<Velmora>& cx) {
    bluesky.notifications = notifications;
    bluesky.pictures.queue.reset();
    bluesky.feed.reset();
    bluesky.reply_to.reset();
    bluesky.status.reset();
    ++bluesky.generation;
    cx.notify();
}
