#pragma once

#include <functional>
#include <utility>

#include "main/velmora.h"
#include "ui/window.h"

// An action handler that reaches the pane through a weak handle: `fn(Velmora&, Window&,
// Context<Velmora>&)`; nothing happens once the pane is gone.
template <class A, class F>
std::function<void(const A&, ui::Window&, ui::App&)> on_pane(ui::Context<Velmora>& cx, F fn) {
    return [self = cx.weak_entity(), fn = std::move(fn)](const A&, ui::Window& w, ui::App& app) {
        if (auto pane = self.upgrade())
            pane->update(app, [&](Velmora& p, ui::Context<Velmora>& c) { fn(p, w, c); });
    };
}
