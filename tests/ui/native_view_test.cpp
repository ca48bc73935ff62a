#include "ui/native_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/div.h"
#include "ui/overlay.h"
#include "ui/scroll.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

// Qt after our own headers: its keyword macros would clash with their names.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegion>
#include <QWidget>

namespace {

UI_ACTION(native_test, Palette);
UI_ACTION(native_test, Other);

// A 40 px header over a scrolling column: 100 px of space, then the 200 px box that hosts the
// view, then more space.
struct Host {
    std::shared_ptr<ui::NativeView> view;
    ui::ScrollHandle scroll;
    bool shown = true;
    // A box drawn after the view: deferred, as a menu is, or a later layer, as the palette is.
    std::optional<ui::Bounds> overlay;
    bool deferred = true;
    ui::AnyElement box() const {
        return ui::div()
            .w(ui::px(overlay->size.width))
            .h(ui::px(overlay->size.height))
            .bg(ui::Hsla{0, 0, 1, 1});
    }
    ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
        return ui::div()
            .size_full()
            .flex_col()
            .when(overlay.has_value() && deferred,
                  [&](ui::Div d) {
                      return std::move(d).child(
                          ui::deferred(ui::anchored().position(overlay->origin).child(box())));
                  })
            .child(ui::div().id("header").h(ui::px(40)).flex_shrink_0())
            .child(ui::div()
                       .id("list")
                       .flex_1()
                       .min_h(ui::px(0))
                       .overflow_y_scroll()
                       .track_scroll(scroll)
                       .child(ui::div().h(ui::px(100)).flex_shrink_0())
                       .when(shown,
                             [&](ui::Div d) {
                                 return std::move(d).child(ui::div()
                                                               .id("box")
                                                               .m_x(ui::px(10))
                                                               .h(ui::px(200))
                                                               .flex_shrink_0()
                                                               .child(ui::native_view(view)));
                             })
                       .child(ui::div().h(ui::px(600)).flex_shrink_0()))
            .when(overlay.has_value() && !deferred, [&](ui::Div d) {
                return std::move(d).child(ui::div()
                                              .absolute()
                                              .left(ui::px(overlay->origin.x))
                                              .top(ui::px(overlay->origin.y))
                                              .child(box()));
            });
    }
};

struct Fixture {
    ui::TestAppContext cx;
    QLineEdit* edit = new QLineEdit();
    ui::Window* window = nullptr;
    ui::Entity<Host>* host = nullptr;
    std::optional<ui::Entity<Host>> entity;

    Fixture() {
        window = &cx.open_window({300, 400}, [&](ui::Window&, ui::App& app) {
            entity = app.new_entity<Host>([](ui::Context<Host>&) { return Host{}; });
            return *entity;
        });
        std::string error;
        auto view = ui::NativeView::host(*window, edit, {std::make_shared<Palette>()}, &error);
        EXPECT_TRUE(view) << error;
        entity->update(cx, [&](Host& h, ui::Context<Host>& c) {
            h.view = view;
            c.notify();
        });
        cx.run_until_parked();
    }
    std::shared_ptr<ui::NativeView> view() { return entity->read(cx).view; }
    void change(const std::function<void(Host&)>& f) {
        entity->update(cx, [&](Host& h, ui::Context<Host>& c) {
            f(h);
            c.notify();
        });
        cx.run_until_parked();
        window->draw_if_needed();
        cx.run_until_parked();
    }
};

TEST(NativeView, StandsAtItsElementCutToTheScrolledList) {
    Fixture f;
    auto view = f.view();
    const auto box = f.window->bounds_of("box");
    ASSERT_TRUE(box);
    EXPECT_EQ(view->shown(), box);
    EXPECT_EQ(f.edit->geometry(), QRect(0, 0, 280, 200));

    // Scrolled by 150 px the top 50 px of the box sit under the header: they are cut off, and
    // the widget keeps its size, moved up inside what is left.
    f.change([](Host& h) { h.scroll.set_offset({0, -150}); });
    EXPECT_EQ(view->shown(), (ui::Bounds{{10, 40}, {280, 150}}));
    EXPECT_EQ(f.edit->geometry(), QRect(0, -50, 280, 200));

    // Scrolled out of sight it is hidden, and shown again when it comes back.
    f.change([](Host& h) { h.scroll.set_offset({0, -400}); });
    EXPECT_EQ(view->shown(), std::nullopt);
    EXPECT_TRUE(view->holder()->isHidden());
    f.change([](Host& h) { h.scroll.set_offset({0, 0}); });
    EXPECT_EQ(view->shown(), box);
    EXPECT_FALSE(view->holder()->isHidden());
}

TEST(NativeView, AFrameThatDoesNotPaintItHidesIt) {
    Fixture f;
    f.change([](Host& h) { h.shown = false; });
    EXPECT_EQ(f.view()->shown(), std::nullopt);
    EXPECT_TRUE(f.view()->holder()->isHidden());
    f.change([](Host& h) { h.shown = true; });
    EXPECT_TRUE(f.view()->shown());
}

TEST(NativeView, RoundedCornersAreMasked) {
    Fixture f;
    f.change([](Host& h) { h.view->set_corner_radius(11); });
    const QRegion mask = f.view()->holder()->mask();
    EXPECT_TRUE(mask.contains(QPoint(140, 100)));
    EXPECT_TRUE(mask.contains(QPoint(140, 1)));
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(279, 199)));
    // Cut by the header, the mask follows the widget: the hidden top corners are not drawn.
    f.change([](Host& h) { h.scroll.set_offset({0, -150}); });
    const QRegion cut = f.view()->holder()->mask();
    EXPECT_TRUE(cut.contains(QPoint(0, 0)));
    EXPECT_FALSE(cut.contains(QPoint(0, 189)));
}

TEST(NativeView, WhatIsDrawnAfterItIsCutOutOfItAndWhatCoversItAllHidesIt) {
    for (const bool deferred : {true, false}) {
        SCOPED_TRACE(deferred ? "a deferred menu" : "a later layer");
        Fixture f;
        // The view stands at (10, 140) and is 280 × 200; a box at (150, 150) covers 100 × 60.
        f.change([&](Host& h) {
            h.deferred = deferred;
            h.overlay = ui::Bounds{{150, 150}, {100, 60}};
        });
        const QRegion cut = f.view()->holder()->mask();
        EXPECT_TRUE(cut.contains(QPoint(20, 20)));
        EXPECT_TRUE(cut.contains(QPoint(140, 100)));
        EXPECT_FALSE(cut.contains(QPoint(160, 30)));
        EXPECT_FALSE(cut.contains(QPoint(239, 69)));
        EXPECT_TRUE(cut.contains(QPoint(240, 70)));

        // Rounded as well: the corners stay cut, and so does the box.
        f.change([](Host& h) { h.view->set_corner_radius(11); });
        EXPECT_FALSE(f.view()->holder()->mask().contains(QPoint(0, 0)));
        EXPECT_FALSE(f.view()->holder()->mask().contains(QPoint(160, 30)));
        EXPECT_TRUE(f.view()->holder()->mask().contains(QPoint(20, 20)));
        f.change([](Host& h) { h.view->set_corner_radius(0); });

        // The box gone, the whole view shows again.
        f.change([](Host& h) { h.overlay.reset(); });
        EXPECT_TRUE(f.view()->holder()->mask().isEmpty());
        EXPECT_TRUE(f.view()->shown());

        // Over all of it, it hides the view: an empty mask would show the whole widget.
        f.change([](Host& h) { h.overlay = ui::Bounds{{0, 0}, {300, 400}}; });
        EXPECT_EQ(f.view()->shown(), std::nullopt);
        EXPECT_TRUE(f.view()->holder()->isHidden());
        f.change([](Host& h) { h.overlay.reset(); });
        EXPECT_TRUE(f.view()->shown());
    }
}

// Key events as Qt delivers them to a focused widget: the shortcut question first, then the
// press unless something took it.
bool press(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
    QKeyEvent override_event(QEvent::ShortcutOverride, key, mods, text);
    override_event.ignore();
    QApplication::sendEvent(target, &override_event);
    QKeyEvent key_event(QEvent::KeyPress, key, mods, text);
    key_event.ignore();
    const bool taken = QApplication::sendEvent(target, &key_event);
    return taken && override_event.isAccepted();
}

TEST(NativeView, KeepsTheGivenActionsLiveAndHandsTheKeyboardBackOnEscape) {
    Fixture f;
    int palettes = 0, others = 0;
    f.cx.bind_keys({ui::KeyBinding("cmd-k", Palette{}), ui::KeyBinding("cmd-j", Other{})});
    f.cx.on_action<Palette>([&](const Palette&, ui::App&) { ++palettes; });
    f.cx.on_action<Other>([&](const Other&, ui::App&) { ++others; });
    QWidget* top = f.view()->holder()->window();
    top->show();
    QApplication::setActiveWindow(top);

    // A click gives the widget the keyboard.
    const QPointF at(20, 20);
    QMouseEvent down(QEvent::MouseButtonPress, at, f.edit->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.edit, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, f.edit->mapToGlobal(at), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.edit, &up);
    EXPECT_TRUE(f.edit->hasFocus());

    EXPECT_TRUE(press(f.edit, Qt::Key_K, Qt::ControlModifier));
    f.cx.run_until_parked();
    EXPECT_EQ(palettes, 1);
    press(f.edit, Qt::Key_J, Qt::ControlModifier);  // bound, but not one it was given
    f.cx.run_until_parked();
    EXPECT_EQ(others, 0);
    press(f.edit, Qt::Key_A, Qt::NoModifier, "a");  // typing stays the widget's
    EXPECT_EQ(f.edit->text(), "a");

    press(f.edit, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->text(), "a");
}

TEST(NativeView, ARefusedHostCreatesNothing) {
    ui::TestAppContext cx;
    ui::Window& window = cx.open_window({100, 100}, [](ui::Window&, ui::App& app) {
        return app.new_entity<Host>([](ui::Context<Host>&) { return Host{}; });
    });
    std::string error;
    EXPECT_FALSE(ui::NativeView::host(window, nullptr, {}, &error));
    EXPECT_EQ(error, "no widget to show");
}

}  // namespace
