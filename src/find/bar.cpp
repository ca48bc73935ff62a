// Opening, stepping through and closing the find bar of the open thread.
#include "main/velmora.h"
#include "ui/window.h"

void Velmora::start_find(ui::Window&, ui::Context<Velmora>& cx, std::optional<std::string> query) {
    if (!client || palette || page != View::Threads) return;
    kiln.menu = false;
    if (!find) find.emplace();
    if (query) find->query = std::move(*query);
    cx.notify();
}

void Velmora::step_find(int delta, ui::Context<Velmora>& cx) {
    if (!find || find->hits.empty()) return;
    const auto count = static_cast<long long>(find->hits.size());
    const long long next = (static_cast<long long>(find->current) + delta) % count;
    find->current = static_cast<std::size_t>(next < 0 ? next + count : next);
    cx.notify();
}

void Velmora::close_find(ui::Window& window, ui::Context<Velmora>& cx) {
    find.reset();
    focus_composer(window, cx);
    cx.notify();
}
