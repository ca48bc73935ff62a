/*
 * Creates, shows and closes Quick Ask panels. open builds a Target from the pane's current state,
 * finds or creates the panel stored under it in the global Panels map, and calls show, which
 * raises the existing window or starts a task to open one. A panel outlives its window: dismiss
 * closes the window alone, while discard also removes the map entry, and with it the draft. Each
 * panel watches its pane and applies one or the other when the pane changes.
 */
#include <cstdio>
#include <utility>

#include "api/white_space.h"
#include "main/velmora.h"
#include "platform/uuid.h"
#include "quick/quick.h"
#include "theme/theme.h"
#include "ui/window.h"

namespace quick {

namespace {

// Fits a blank one-line panel at zoom 1: padding 16 + 16, header 32, gap 12 and input row 42 make
// 118. Rendering later adjusts the height to the content.
constexpr ui::Size kOpening{560, 118};

// Runs `fn(panel, cx)` on the panel of `target`, when there is one.
void on_panel(ui::App& app, const Target& target,
              const std::function<void(QuickAsk&, ui::Context<QuickAsk>&)>& fn) {
    const Panels* all = app.try_global<Panels>();
    if (!all) return;
    auto it = all->panels.find(target);
    if (it == all->panels.end()) return;
    // A copied handle, so it stays valid even if fn discards the panel and erases the map entry.
    const ui::Entity<QuickAsk> panel = it->second;
    panel.update(app, fn);
}

ui::Task<void> opening_window(ui::WeakEntity<QuickAsk> self, ui::AsyncApp app) {
    const std::optional<ui::Entity<QuickAsk>> panel = self.upgrade();
    if (!panel) co_return;
    ui::WindowOptions options;
    options.size = kOpening;
    options.kind = ui::WindowKind::PopUp;
    options.resizable = false;
    options.centered = true;
    options.app_id = "ai.velmora.desktop";
    ui::WindowResult opened = app.open_window(options, [&](ui::Window& window, ui::App& a) {
        window.set_title("Velmora · Quick Ask");
        panel->update(a, [&](QuickAsk& q, ui::Context<QuickAsk>& qcx) {
            q.input.read(qcx).focus_handle.focus(window);
            // Recorded while the window is being built, so a later show finds this window instead
            // of opening another.
            q.window = ui::WindowHandle(window);
        });
        // Clicking into another window or program closes the pop-up.
        window
            .observe_activation([](ui::Window& w, ui::App&, bool active) {
                if (!active) w.close();
            })
            .detach();
        return *panel;
    });
    if (!opened)
        std::fprintf(stderr, "velmora-desktop: couldn't open Quick Ask: %s\n",
                     opened.error.c_str());
}

}  // namespace

std::optional<std::string> Delivery::begin(const std::string& text) {
    // Checked before the state is touched, so a refused call leaves a running send or an earlier
    // failure as it was.
    if (sending() || api::trim_white(text).empty()) return std::nullopt;
    // Takes the old state out by value and marks the send as started in one step. After "Hi"
    // failed with key K, sending "Hi" again returns K, while "Hi!" gets a new UUID.
    const auto before = std::exchange(now, Sending{});
    if (const auto* failed = std::get_if<Failed>(&before); failed && failed->text == text)
        return failed->key;
    return platform::uuid_v4_text();
}

const Delivery::Failed* Delivery::failed_for(const std::string& text) const {
    const auto* failed = std::get_if<Failed>(&now);
    return failed && failed->text == text ? failed : nullptr;
}

ui::Entity<QuickAsk> QuickAsk::create(ui::App& app, Target target) {
    return app.new_entity<QuickAsk>([&](ui::Context<QuickAsk>& cx) {
        auto box = input::TextInput::create(cx, "Message");
        QuickAsk q(target, box);
        // The subscriptions are kept in links_ so that they last as long as the panel.
        q.links_.push_back(cx.subscribe(
            box, [](QuickAsk& self, ui::Entity<input::TextInput>, const input::Submitted&,
                    ui::Context<QuickAsk>& qcx) { self.send(qcx); }));
        q.links_.push_back(
            cx.subscribe(box, [](QuickAsk&, ui::Entity<input::TextInput>, const input::Changed&,
                                 ui::Context<QuickAsk>& qcx) { qcx.notify(); }));
        q.links_.push_back(cx.template observe_global<Theme>(
            [](QuickAsk&, ui::Context<QuickAsk>& qcx) { qcx.notify(); }));
        if (std::optional<ui::Entity<Velmora>> pane = target.pane.upgrade()) {
            q.links_.push_back(cx.observe(
                *pane, [](QuickAsk& self, ui::Entity<Velmora> p, ui::Context<QuickAsk>& qcx) {
                    const Velmora& v = p.read(qcx);
                    // A changed stamp or a missing client ends the panel for good. Suspension or
                    // another agent merely closes the window, so the draft is there when the same
                    // target is opened again.
                    if (v.stamp != self.target.generation || !v.client) return self.discard(qcx);
                    if (v.suspended || v.agent != self.target.agent) self.dismiss(qcx);
                }));
        }
        return q;
    });
}

void QuickAsk::show(std::string new_label, ui::Context<QuickAsk>& cx) {
    label = std::move(new_label);
    if (window) {
        // The handle may outlive its window; when it no longer resolves, control falls through and
        // opens a new one.
        if (ui::Window* open = window->get(cx)) {
            open->activate();
            input.read(cx).focus_handle.focus(*open);
            cx.notify();
            return;
        }
    }
    // A window is already on its way. It will show the new label, which was set above.
    if (opening && !opening->ready()) return;
    opening = cx.spawn(opening_window);
}

void QuickAsk::dismiss(ui::Context<QuickAsk>& cx) {
    // Cleared so that an unfinished opening does not make the next show return early.
    opening.reset();
    // Emptied before closing, so code run by the close already sees a panel without a window.
    const std::optional<ui::WindowHandle> shown = std::exchange(window, std::nullopt);
    if (!shown) return;
    if (ui::Window* open = shown->get(cx)) open->close();
}

void QuickAsk::discard(ui::Context<QuickAsk>& cx) {
    dismiss(cx);
    if (!cx.has_global<Panels>()) return;
    cx.update_global<Panels>([&](Panels& all, ui::App&) { all.panels.erase(target); });
}

void open(const ui::Entity<Velmora>& pane, ui::App& app) {
    const Velmora& p = pane.read(app);
    if (p.suspended) return;
    if (!p.client || !p.agent) {
        app.activate();
        return;
    }
    // The stamp is part of the key: after it goes from 3 to 4, the same pane and agent get a fresh
    // panel with an empty draft.
    const Target target{pane.downgrade(), p.stamp, *p.agent};
    std::string shown_label = p.label(*p.agent);
    // The missing global marks the first open, so the keys are bound once per application.
    if (!app.has_global<Panels>()) {
        app.set_global(Panels{});
        app.bind_keys({{"escape", Dismiss{}, "QuickAsk"}, {"cmd-w", Dismiss{}, "QuickAsk"}});
    }
    if (!app.global<Panels>().panels.contains(target)) {
        ui::Entity<QuickAsk> made = QuickAsk::create(app, target);
        app.update_global<Panels>(
            [&](Panels& all, ui::App&) { all.panels.emplace(target, std::move(made)); });
    }
    on_panel(app, target,
             [&](QuickAsk& q, ui::Context<QuickAsk>& cx) { q.show(std::move(shown_label), cx); });
}

}  // namespace quick
