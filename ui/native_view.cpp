#include "ui/native_view.h"

#include "ui/app.h"
#include "ui/element_context.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "ui/window.h"
#include "ui/window_native.h"

// Qt after our own headers: its keyword macros would clash with their names.
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace ui {

// The Qt side of a hosted view: the holder widget cut to the visible part, the hosted widget
// inside it, and the application-wide filter that routes its keys.
//
// On a screen the holder is a window of its own inside a plain child window of the window's
// (the bridge, which also carries its place and mask): a widget that draws through the GPU (as a
// web page does) turns the whole top-level window it is in over to GPU composition, and Qt does
// that by destroying and creating the window again, so the window a person sees would vanish and
// come back as another. A plain window between the two keeps the holder's keys and focus its own
// rather than the top-level window's.
class NativeHost : public QObject {
public:
    App* app = nullptr;
    WindowId window = 0;
    std::unique_ptr<QWidget> headless_parent;  // a window without a screen still needs one
    QPointer<QWidget> canvas;                  // the window's own content, when on a screen
    QPointer<QWindow> bridge;
    QPointer<QWidget> holder;
    QPointer<QWidget> widget;
    std::vector<std::shared_ptr<const Action>> actions;

    // Keeps the holder's window inside the bridge, also when Qt made it again.
    void embed() {
        if (!bridge || !holder) return;
        holder->winId();
        QWindow* own = holder->windowHandle();
        if (own && own->parent() != bridge) own->setParent(bridge);
    }

    // Where the window's content starts inside the top-level window (under its menu bar).
    QPoint origin() const {
        return canvas ? canvas->mapTo(canvas->window(), QPoint(0, 0)) : QPoint(0, 0);
    }

    bool holds_keyboard() const {
        if (!widget) return false;
        if (bridge) return holder && QGuiApplication::focusWindow() == holder->windowHandle();
        return widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget());
    }

    bool inside(QObject* object) const {
        auto* w = qobject_cast<QWidget*>(object);
        return w && holder && (w == holder || holder->isAncestorOf(w));
    }

    // The action a keystroke is bound to among those that stay live, if any.
    std::shared_ptr<const Action> bound(const Keystroke& k) const {
        for (const KeyBinding& b : app->keymap().bindings()) {
            if (!b.keystroke.matches(k)) continue;
            for (const auto& a : actions)
                if (*a == *b.action) return b.action;
        }
        return nullptr;
    }

    void hand_back() {
        Window* w = app->window(window);
        if (w && w->native() && w->native()->canvas) {
            w->native()->canvas->activateWindow();
            w->native()->canvas->setFocus(Qt::OtherFocusReason);
        } else if (widget) {
            widget->clearFocus();
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::WinIdChange && object == holder) {
            embed();
            return false;
        }
        if ((type == QEvent::FocusIn || type == QEvent::FocusOut) && holder &&
            object == holder->windowHandle()) {
            // The holder is no top-level window to Qt's widgets, which would tell its widget
            // nothing: tell it that it holds the keyboard, or no longer.
            if (QWidget* focus = holder->focusWidget()) {
                QFocusEvent told(type, static_cast<QFocusEvent*>(event)->reason());
                QCoreApplication::sendEvent(focus, &told);
            }
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride &&
            type != QEvent::MouseButtonPress)
            return false;
        if (!inside(object)) return false;
        if (type == QEvent::MouseButtonPress) {
            // A click hands the keyboard to the widget, whatever its own focus policy says.
            if (widget && !holds_keyboard()) {
                widget->setFocus(Qt::MouseFocusReason);
                if (bridge) holder->activateWindow();
            }
            return false;
        }
        const std::optional<Keystroke> k = keystroke_from_qt(*static_cast<QKeyEvent*>(event));
        if (!k) return false;
        const bool escape = k->key == "escape" && k->modifiers == Modifiers{};
        std::shared_ptr<const Action> action = escape ? nullptr : bound(*k);
        if (!escape && !action) return false;
        // Accepted, so that it goes no further: claimed as a shortcut it comes back as a key
        // press, and a press taken here is not handed on to the parent widgets.
        event->accept();
        if (type == QEvent::ShortcutOverride) return true;
        if (escape) {
            hand_back();
        } else if (Window* w = app->window(window)) {
            w->dispatch_action(*action);
        }
        return true;
    }
};

namespace {

struct Registered {
    std::weak_ptr<NativeView> view;
    App* app;
    WindowId window;
};

std::vector<Registered>& registry() {
    static std::vector<Registered> views;
    return views;
}

std::uint64_t next_id = 1;

QRect device_rect(const Bounds& b) {
    const int l = static_cast<int>(std::floor(b.left())), t = static_cast<int>(std::floor(b.top()));
    const int r = static_cast<int>(std::ceil(b.right())),
              bo = static_cast<int>(std::ceil(b.bottom()));
    return QRect(l, t, std::max(0, r - l), std::max(0, bo - t));
}

class NativeViewElement : public Element {
public:
    explicit NativeViewElement(std::shared_ptr<NativeView> view) : view_(std::move(view)) {}
    LayoutId request_layout(ElementContext& cx) override {
        Style style;
        style.width = percent(100);
        style.height = percent(100);
        return cx.request_layout(style, {});
    }
    void prepaint(Bounds, ElementContext&) override {}
    void paint(Bounds bounds, ElementContext& cx) override {
        if (view_)
            cx.native_views.push_back({view_->id(), bounds, cx.clip(), cx.scene.primitives.size()});
    }

private:
    std::shared_ptr<NativeView> view_;
};

}  // namespace

std::shared_ptr<NativeView> NativeView::host(Window& window, QWidget* widget,
                                             std::vector<std::shared_ptr<const Action>> actions,
                                             std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::shared_ptr<NativeView>();
    };
    if (!widget) return fail("no widget to show");
    App& app = window.app();
    if (app.window(window.id()) != &window) return fail("the window is gone");
    std::shared_ptr<NativeView> view(new NativeView());
    view->id_ = next_id++;
    auto host = std::make_unique<NativeHost>();
    host->app = &app;
    host->window = window.id();
    host->actions = std::move(actions);
    QWidget* canvas = window.native() ? window.native()->canvas : nullptr;
    QWidget* holder = nullptr;
    if (canvas) {
        holder = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        holder->setAttribute(Qt::WA_ShowWithoutActivating);
        holder->setAttribute(Qt::WA_QuitOnClose, false);
        host->canvas = canvas;
        host->bridge = new QWindow(canvas->window()->windowHandle());
        // Out of the window before it goes, which would take the holder's window with it.
        QObject::connect(canvas->window(), &QObject::destroyed, host.get(), [h = host.get()] {
            if (!h->holder) return;
            h->holder->hide();
            if (QWindow* own = h->holder->windowHandle()) own->setParent(nullptr);
        });
    } else {
        host->headless_parent = std::make_unique<QWidget>();
        host->headless_parent->resize(static_cast<int>(window.viewport_size().width),
                                      static_cast<int>(window.viewport_size().height));
        holder = new QWidget(host->headless_parent.get());
    }
    holder->hide();
    holder->setAutoFillBackground(false);
    widget->setParent(holder);
    widget->show();
    host->holder = holder;
    host->widget = widget;
    host->embed();
    qApp->installEventFilter(host.get());
    view->host_ = std::move(host);
    registry().push_back({view, &app, window.id()});
    return view;
}

NativeView::~NativeView() {
    if (!host_) return;
    qApp->removeEventFilter(host_.get());
    if (host_->holds_keyboard()) host_->hand_back();
    delete host_->holder.data();  // with the widget, when the caller left it there
    delete host_->bridge.data();
    auto& views = registry();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](const Registered& r) { return r.view.expired(); }),
                views.end());
}

void NativeView::set_corner_radius(float radius) { radius_ = std::max(0.0f, radius); }

void NativeView::set_background(Hsla color) {
    if (!host_->holder) return;
    const Rgba c = to_rgba(color);
    QPalette palette = host_->holder->palette();
    palette.setColor(QPalette::Window, QColor(c.r, c.g, c.b, c.a));
    host_->holder->setPalette(palette);
    host_->holder->setAutoFillBackground(true);
}

std::optional<Bounds> NativeView::shown() const {
    if (!visible_ || !host_->holder) return std::nullopt;
    const QRect r = host_->bridge ? host_->bridge->geometry().translated(-host_->origin())
                                  : host_->holder->geometry();
    return Bounds{{static_cast<float>(r.x()), static_cast<float>(r.y())},
                  {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

QWidget* NativeView::widget() const { return host_->widget; }
QWidget* NativeView::holder() const { return host_->holder; }

void NativeView::place(Bounds bounds, std::optional<Bounds> clip,
                       const std::vector<Bounds>& above) {
    QWidget* holder = host_->holder;
    QWidget* widget = host_->widget;
    if (!holder || !widget) return;
    placed_ = bounds;
    const QRect whole = device_rect(bounds);
    const QRect visible = clip ? whole.intersected(device_rect(*clip)) : whole;
    if (visible.isEmpty()) return hide();
    // The holder covers only what is visible; the widget keeps its full size inside it, so
    // the parts scrolled away are cut off rather than squeezed.
    const QRect inner(whole.topLeft() - visible.topLeft(), whole.size());
    QRegion mask(QRect(QPoint(0, 0), visible.size()));
    if (radius_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(inner), radius_, radius_);
        mask &= QRegion(path.toFillPolygon().toPolygon());
    }
    const QRect room(QPoint(0, 0), visible.size());
    for (const Bounds& o : above) {
        const QRect r = device_rect(o).translated(-visible.topLeft());
        if (r.intersects(room)) mask -= r;
    }
    // Wholly under overlays: an empty mask would show all of it.
    if (mask.isEmpty()) return hide();
    QWindow* bridge = host_->bridge;
    const QRect at = bridge ? QRect(QPoint(0, 0), visible.size()) : visible;
    if (bridge && bridge->geometry() != visible.translated(host_->origin()))
        bridge->setGeometry(visible.translated(host_->origin()));
    if (holder->geometry() != at) holder->setGeometry(at);
    if (widget->geometry() != inner) widget->setGeometry(inner);
    const bool whole_rect = mask == QRegion(QRect(QPoint(0, 0), visible.size()));
    if (whole_rect) {
        if (!holder->mask().isEmpty()) holder->clearMask();
    } else if (holder->mask() != mask) {
        holder->setMask(mask);
    }
    // The bridge's shape clips the holder within it.
    if (bridge) bridge->setMask(whole_rect ? QRegion() : mask);
    if (!visible_) {
        if (bridge) bridge->show();
        holder->show();
        holder->raise();
    }
    visible_ = true;
}

void NativeView::hide() {
    if (!visible_) return;
    visible_ = false;
    if (QWidget* holder = host_->holder) {
        if (host_->holds_keyboard()) host_->hand_back();
        holder->hide();
        if (host_->bridge) host_->bridge->hide();
    }
}

AnyElement native_view(std::shared_ptr<NativeView> view) {
    return AnyElement(std::make_unique<NativeViewElement>(std::move(view)));
}

namespace {

// The boxes of what the frame drew from primitive `first` on, which the window shows above a
// native view painted before them: a menu, the palette, a hint. Text and pictures count by their
// boxes, a box without a fill by its border, and shadows not at all.
std::vector<Bounds> drawn_above(const Frame& frame, size_t first) {
    std::vector<Bounds> out;
    const auto& primitives = frame.scene().primitives;
    const auto add = [&](Bounds b, const Primitive& p) {
        if (p.clip) b = b.intersect(*p.clip);
        if (b.size.width > 0 && b.size.height > 0) out.push_back(b);
    };
    for (size_t i = first; i < primitives.size(); ++i) {
        const Primitive& p = primitives[i];
        if (p.opacity <= 0) continue;
        if (const auto* q = std::get_if<QuadPrimitive>(&p.shape)) {
            if (q->background && q->background->a > 0) {
                add(q->bounds, p);
                continue;
            }
            if (q->border_color.a <= 0) continue;
            const Bounds& b = q->bounds;
            const Edges& w = q->border_widths;
            add({b.origin, {b.size.width, w.top}}, p);
            add({{b.left(), b.bottom() - w.bottom}, {b.size.width, w.bottom}}, p);
            add({b.origin, {w.left, b.size.height}}, p);
            add({{b.right() - w.right, b.top()}, {w.right, b.size.height}}, p);
        } else if (const auto* t = std::get_if<TextPrimitive>(&p.shape)) {
            if (t->line) add({t->origin, t->line->size()}, p);
        } else if (const auto* m = std::get_if<ImagePrimitive>(&p.shape)) {
            add(m->bounds, p);
        } else if (const auto* v = std::get_if<SvgPrimitive>(&p.shape)) {
            add(v->bounds, p);
        }
    }
    return out;
}

}  // namespace

void place_native_views(Window& window) {
    const Frame* frame = window.last_frame();
    App* app = &window.app();
    for (const Registered& r : std::vector<Registered>(registry())) {
        if (r.app != app || r.window != window.id()) continue;
        std::shared_ptr<NativeView> view = r.view.lock();
        if (!view) continue;
        const ElementContext::NativePlacement* at = nullptr;
        if (frame)
            for (const auto& p : frame->native_views())
                if (p.view == view->id()) at = &p;
        if (at) {
            view->place(at->bounds, at->clip, drawn_above(*frame, at->above));
        } else {
            view->hide();
        }
    }
}

}  // namespace ui
