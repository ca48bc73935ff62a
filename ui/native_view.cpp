#include "ui/native_view.h"

#include "ui/app.h"
#include "ui/element_context.h"
#include "ui/frame.h"
#include "ui/window.h"
#include "ui/window_native.h"

// Qt after our own headers: its keyword macros would clash with their names.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ui {

// The Qt side of a hosted view: the holder widget cut to the visible part, the hosted widget
// inside it, and the application-wide filter that routes its keys.
class NativeHost : public QObject {
public:
    App* app = nullptr;
    WindowId window = 0;
    std::unique_ptr<QWidget> headless_parent;  // a window without a screen still needs one
    QPointer<QWidget> holder;
    QPointer<QWidget> widget;
    std::vector<std::shared_ptr<const Action>> actions;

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
            w->native()->canvas->setFocus(Qt::OtherFocusReason);
        } else if (widget) {
            widget->clearFocus();
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride &&
            type != QEvent::MouseButtonPress)
            return false;
        if (!inside(object)) return false;
        if (type == QEvent::MouseButtonPress) {
            // A click hands the keyboard to the widget, whatever its own focus policy says.
            if (widget && !widget->hasFocus() && !widget->isAncestorOf(QApplication::focusWidget()))
                widget->setFocus(Qt::MouseFocusReason);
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
        if (view_) cx.native_views.push_back({view_->id(), bounds, cx.clip()});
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
    QWidget* parent = window.native() ? window.native()->canvas : nullptr;
    if (!parent) {
        host->headless_parent = std::make_unique<QWidget>();
        host->headless_parent->resize(static_cast<int>(window.viewport_size().width),
                                      static_cast<int>(window.viewport_size().height));
        parent = host->headless_parent.get();
    }
    auto* holder = new QWidget(parent);
    holder->hide();
    holder->setAutoFillBackground(false);
    widget->setParent(holder);
    widget->show();
    host->holder = holder;
    host->widget = widget;
    qApp->installEventFilter(host.get());
    view->host_ = std::move(host);
    registry().push_back({view, &app, window.id()});
    return view;
}

NativeView::~NativeView() {
    if (!host_) return;
    qApp->removeEventFilter(host_.get());
    if (host_->widget && host_->widget->hasFocus()) host_->hand_back();
    delete host_->holder.data();  // with the widget, when the caller left it there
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
    const QRect r = host_->holder->geometry();
    return Bounds{{static_cast<float>(r.x()), static_cast<float>(r.y())},
                  {static_cast<float>(r.width()), static_cast<float>(r.height())}};
}

QWidget* NativeView::widget() const { return host_->widget; }
QWidget* NativeView::holder() const { return host_->holder; }

void NativeView::place(Bounds bounds, std::optional<Bounds> clip) {
    QWidget* holder = host_->holder;
    QWidget* widget = host_->widget;
    if (!holder || !widget) return;
    placed_ = bounds;
    const QRect whole = device_rect(bounds);
    const QRect visible = clip ? whole.intersected(device_rect(*clip)) : whole;
    if (visible.isEmpty()) return hide();
    // The holder covers only what is visible; the widget keeps its full size inside it, so
    // the parts scrolled away are cut off rather than squeezed.
    if (holder->geometry() != visible) holder->setGeometry(visible);
    const QRect inner(whole.topLeft() - visible.topLeft(), whole.size());
    if (widget->geometry() != inner) widget->setGeometry(inner);
    if (radius_ > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(inner), radius_, radius_);
        const QRegion mask(path.toFillPolygon().toPolygon());
        if (holder->mask() != mask) holder->setMask(mask);
    } else if (!holder->mask().isEmpty()) {
        holder->clearMask();
    }
    if (!visible_) {
        holder->show();
        holder->raise();
    }
    visible_ = true;
}

void NativeView::hide() {
    if (!visible_) return;
    visible_ = false;
    if (QWidget* holder = host_->holder) {
        if (host_->widget && host_->widget->hasFocus()) host_->hand_back();
        holder->hide();
    }
}

AnyElement native_view(std::shared_ptr<NativeView> view) {
    return AnyElement(std::make_unique<NativeViewElement>(std::move(view)));
}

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
            view->place(at->bounds, at->clip);
        } else {
            view->hide();
        }
    }
}

}  // namespace ui
