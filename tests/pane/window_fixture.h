#pragma once

#include "main/keys.h"
#include "pane_fixture.h"
#include "theme/theme.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace pane_test {

// The pane as the root view of a headless window, with the application's keys bound.
class PaneWindowTest : public PaneTest {
protected:
    PaneWindowTest() {
        cx.set_global(Theme::light());
        bind_app_keys(cx);
    }
    ~PaneWindowTest() override { zoom::LEVEL = 1; }

    ui::Window& open(ui::Size size = {1100, 760}) {
        window_ = &cx.open_window(size, [&](ui::Window&, ui::App&) { return pane; });
        return *window_;
    }
    // Changes the pane and draws the window again.
    template <class F>
    void change(F&& fn) {
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            fn(p, c);
            c.notify();
        });
        draw();
    }
    void draw() {
        cx.run_until_parked();
        window_->refresh();
        window_->draw();
    }
    ui::Window& window() { return *window_; }
    bool shows(const ui::ElementId& id) { return window_->has_id(id); }
    bool composer_focused() { return read().composer.read(cx).focus_handle.is_focused(*window_); }

private:
    ui::Window* window_ = nullptr;
};

}  // namespace pane_test
