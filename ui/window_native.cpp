/*
 * Puts a window on screen through Qt and turns what Qt reports into the toolkit's own events.
 * Input reaches a canvas widget, is translated into plain structs and strings, and goes to the
 * Window; frames travel the other way, when Qt asks the canvas to paint. Creation wires canvas,
 * main window, menu bar and session bus together in an order that gets the window mapped early,
 * and the small native_ functions then act on the result. Light or dark is state shared by the
 * whole process: a stored desktop scheme that outranks the palette, and a list of live windows to
 * tell when it changes.
 */
#include "ui/window_native.h"

#include "ui/appearance_watch.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIconEngine>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QScreen>
#include <QStyle>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace ui {
namespace {

// Control and Meta fold into one flag, so Meta+S and Ctrl+S give the same keystroke. Other Qt
// flags, such as the keypad one, are dropped.
Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
    Modifiers out;
    out.control = m.testFlag(Qt::ControlModifier) || m.testFlag(Qt::MetaModifier);
    out.alt = m.testFlag(Qt::AltModifier);
    out.shift = m.testFlag(Qt::ShiftModifier);
    return out;
}

// Buttons other than these three give nullopt, and the press and release handlers then return
// early, so a back or forward button does not reach the window.
std::optional<MouseButton> button_from_qt(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

Point point(const QPointF& p) { return {static_cast<float>(p.x()), static_cast<float>(p.y())}; }

// The surface the frame paints on; it hands input to the window.
class Canvas : public QWidget {
public:
    explicit Canvas(Window& window) : window_(window) {
        // Key events go to the widget with Qt's focus, so the canvas must be able to take it.
        setFocusPolicy(Qt::StrongFocus);
        // Without tracking, Qt sends moves only while a button is held, and hover would not follow
        // the pointer.
        setMouseTracking(true);
        // Qt does not erase the background first, so the painted frame has to cover the whole
        // canvas or old pixels stay visible.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Needed for Qt to send inputMethodEvent here; composed text would not arrive otherwise.
        setAttribute(Qt::WA_InputMethodEnabled);
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        window_.paint_native(painter);
    }
    void resizeEvent(QResizeEvent*) override {
        window_.resized({static_cast<float>(width()), static_cast<float>(height())});
    }
    // Refusing the focus change makes Qt pass Tab and Shift+Tab on to keyPressEvent, where they
    // become ordinary keystrokes.
    bool focusNextPrevChild(bool) override { return false; }
    void keyPressEvent(QKeyEvent* e) override {
        // A key that can be written as a keystroke goes only this way, even if it types something;
        // its text travels along in key_char.
        if (std::optional<Keystroke> k = keystroke_from_qt(*e)) {
            window_.dispatch_keystroke(*k);
            return;
        }
        // Keys outside the notation (accented letters, other scripts) still type their text.
        const bool command = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        // Text typed with Control or Alt held is not inserted, and the isPrint test keeps out
        // control characters. Only the first character is tested.
        if (!command && !e->text().isEmpty() && e->text().at(0).isPrint())
            window_.dispatch_text(e->text().toStdString());
    }
    void mousePressEvent(QMouseEvent* e) override {
        auto b = button_from_qt(e->button());
        if (!b) return;
        // A press counts on when it has the same button and comes less than 400 ms after the
        // previous one. Presses at 5000, 5300 and 5600 give 1, 2 and 3; one at 6000 is exactly 400
        // ms later and starts again at 1.
        clicks_ = (e->timestamp() - last_press_ < 400 && last_button_ == *b) ? clicks_ + 1 : 1;
        last_press_ = e->timestamp();
        last_button_ = *b;
        window_.mouse_down({point(e->position()), *b, modifiers_from_qt(e->modifiers()), clicks_});
    }
    // Qt sends the second press of a quick pair as a double click instead of a press. Without
    // forwarding it, the window would miss that press and the count would not reach 2.
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        auto b = button_from_qt(e->button());
        if (!b) return;
        // The release carries the count of the latest press, so both halves of a double click
        // report 2.
        window_.mouse_up({point(e->position()), *b, modifiers_from_qt(e->modifiers()), clicks_});
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        MouseMoveEvent m{point(e->position()), std::nullopt, modifiers_from_qt(e->modifiers())};
        // Only the left button is reported as held during a move; a drag with another button looks
        // like plain hovering.
        if (e->buttons() & Qt::LeftButton) m.pressed_button = MouseButton::Left;
        window_.mouse_move(m);
    }
    void leaveEvent(QEvent*) override { window_.mouse_exited(); }
    void inputMethodEvent(QInputMethodEvent* e) override {
        InputMethodEvent ev;
        ev.commit = e->commitString().toStdString();
        ev.preedit = e->preeditString().toStdString();
        for (const QInputMethodEvent::Attribute& a : e->attributes()) {
            if (a.type == QInputMethodEvent::Cursor && a.start >= 0)
                ev.preedit_cursor = static_cast<size_t>(a.start);
        }
        // The start is relative and may be negative, meaning text before the cursor, so it stays
        // signed. The length is clamped to zero first, because a negative number would turn into a
        // huge size_t.
        ev.replace_from = e->replacementStart();
        ev.replace_length = static_cast<size_t>(std::max(0, e->replacementLength()));
        window_.input_method(ev);
        e->accept();
    }
    // The input method calls this whenever it needs to know about the text being edited. An
    // invalid QVariant means there is no answer, for instance when the window returns no
    // rectangle, text or position; questions not listed here go to QWidget.
    QVariant inputMethodQuery(Qt::InputMethodQuery q) const override {
        const auto ask = [&](InputMethodQuery query) { return window_.input_method_query(query); };
        switch (q) {
            case Qt::ImEnabled:
                return ask(InputMethodQuery::Enabled).enabled;
            case Qt::ImCursorRectangle: {
                const auto r = ask(InputMethodQuery::CursorRectangle).rectangle;
                if (!r) return QVariant();
                return QRectF(r->origin.x, r->origin.y, r->size.width, r->size.height);
            }
            case Qt::ImSurroundingText:
            case Qt::ImCurrentSelection: {
                const auto t = ask(q == Qt::ImSurroundingText ? InputMethodQuery::SurroundingText
                                                              : InputMethodQuery::CurrentSelection)
                                   .text;
                return t ? QVariant(QString::fromStdString(*t)) : QVariant();
            }
            case Qt::ImCursorPosition:
            case Qt::ImAnchorPosition: {
                const auto p = ask(q == Qt::ImCursorPosition ? InputMethodQuery::CursorPosition
                                                             : InputMethodQuery::AnchorPosition)
                                   .position;
                return p ? QVariant(static_cast<int>(*p)) : QVariant();
            }
            default:
                return QWidget::inputMethodQuery(q);
        }
    }
    // Keeps the URLs that name local files and drops the rest, such as web links. The three drag
    // handlers below treat an empty list as nothing to take.
    static std::vector<std::string> local_paths(const QMimeData* data) {
        std::vector<std::string> paths;
        if (!data || !data->hasUrls()) return paths;
        for (const QUrl& url : data->urls())
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        return paths;
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Qt sends the later move and drop events only if the enter event was accepted, so the
        // decision has to be made here already.
        if (!local_paths(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (!local_paths(e->mimeData()).empty()) e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override {
        auto paths = local_paths(e->mimeData());
        if (paths.empty()) return;
        e->acceptProposedAction();
        window_.drop_files(point(e->position()), std::move(paths));
    }
    void wheelEvent(QWheelEvent* e) override {
        // Touchpads and similar devices give a pixel delta, which is passed on unchanged; without
        // one, the wheel angle is converted to lines.
        const bool precise = !e->pixelDelta().isNull();
        // A wheel notch is 120 eighths of a degree and scrolls the desktop's lines per notch.
        const double lines = QGuiApplication::styleHints()->wheelScrollLines();
        // With 3 lines per notch, an angle of 120 gives 120 / 120 * 3 = 3 lines, and a half step
        // of 60 gives 1.5. The window needs the precise flag to tell lines from pixels.
        const QPointF d =
            precise ? QPointF(e->pixelDelta()) : QPointF(e->angleDelta()) / 120.0 * lines;
        window_.scroll_wheel(
            {point(e->position()), point(d), precise, modifiers_from_qt(e->modifiers())});
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange) window_.set_active(active());
        // Once the desktop has stated a scheme, system_appearance returns that, so a palette
        // change then only repeats the known value.
        if (e->type() == QEvent::PaletteChange) window_.set_appearance(system_appearance());
        QWidget::changeEvent(e);
    }

private:
    // A native view embedded in the window holds the keyboard in a window of its own; the
    // person is still in this one.
    bool active() const {
        if (isActiveWindow()) return true;
        const QWindow* top = window()->windowHandle();
        // Climbs from the window with the keyboard through its parents. Reaching our top-level
        // means the focus is in an embedded child; with no focused window at all the loop does not
        // run and the answer is false.
        for (const QWindow* w = QGuiApplication::focusWindow(); w && top; w = w->parent())
            if (w == top) return true;
        return false;
    }

    // The Window owns its Native, which holds the main window and with it this canvas, so the
    // reference must not be used beyond the Window's life.
    Window& window_;
    int clicks_ = 0;
    unsigned long last_press_ = 0;
    MouseButton last_button_ = MouseButton::Left;
};

// The desktop's colour scheme, once it has answered; until then (and where it has no preference)
// the palette tells light from dark.
std::optional<Appearance> desktop_scheme;
// Set before the bus is tried, so a failed connection is not tried again for the next window.
bool desktop_scheme_asked = false;
// Borrowed pointers: make_native adds each one and the Native destructor removes it.
std::vector<Window::Native*> live_natives;

// Unwraps nested variants until the number itself is reached. 1 is dark and 2 is light; other
// numbers, or a value that is no number and so reads as 0, give nullopt, which hands the choice
// back to the palette.
std::optional<Appearance> scheme_from(QVariant value) {
    while (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
    const uint scheme = value.toUInt();
    if (scheme == 1) return Appearance::Dark;
    if (scheme == 2) return Appearance::Light;
    return std::nullopt;
}

// Reads the appearance once, so the windows are all told the same value. Call it after changing
// desktop_scheme, not before.
void tell_windows_appearance() {
    const Appearance appearance = system_appearance();
    for (Window::Native* native : std::vector(live_natives))
        native->window->set_appearance(appearance);
}

// Asked once, without waiting: a portal that answers slowly must not hold up the first window.
void ask_desktop_scheme() {
    if (desktop_scheme_asked) return;
    desktop_scheme_asked = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage message = QDBusMessage::createMethodCall(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "Read");
    message << QString("org.freedesktop.appearance") << QString("color-scheme");
    // The call gives up after 3000 ms, and the watcher then finishes with an error reply. It
    // belongs to the application object, not to a window, so closing the first window does not
    // lose the answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 3000), qApp);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher* answered) {
            const QDBusMessage reply = answered->reply();
            // Deletion is deferred because this code runs inside the watcher's own signal.
            answered->deleteLater();
            // An error or empty reply leaves the scheme unset, so the palette keeps deciding.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
            desktop_scheme = scheme_from(reply.arguments().first());
            tell_windows_appearance();
        });
}

// Hands the requests made so far to the X server now rather than when the event loop next runs,
// so that a window just shown maps while the rest is set up. Nothing to do on other platforms.
void flush_display() {
    // The offscreen platform answers too, with no connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Both pointers can be null: the interface on platforms other than X11, the connection on the
    // offscreen one.
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

// The chevron of the menu bar's overflow button, drawn rather than read from the style's image
// files: reading those loads every image-format plugin while the first window is being built.
class ExtensionIcon : public QIconEngine {
public:
    explicit ExtensionIcon(bool vertical) : vertical_(vertical) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        QColor color = palette.color(
            mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(color, 1.2));
        // QRect::center gives whole pixels: for a width of 5 it is 2, while the true middle is
        // 2.5, hence the added half.
        painter->translate(rect.center() + QPointF(0.5, 0.5));
        if (vertical_) painter->rotate(90);
        // In a 20 by 20 rectangle s is 4. The loop then draws two arrowheads side by side, the
        // first from (-6,-4) over (-2,0) to (-6,4), the second 4 further right. They point right,
        // or down after the quarter turn.
        const qreal s = std::min(rect.width(), rect.height()) / 5.0;
        for (const qreal x : {-s, 0.0}) {
            painter->drawLine(QPointF(x - s / 2, -s), QPointF(x + s / 2, 0));
            painter->drawLine(QPointF(x + s / 2, 0), QPointF(x - s / 2, s));
        }
        painter->restore();
    }
    // QIcon needs an engine of its own when a copy is detached, so the orientation must be carried
    // over.
    QIconEngine* clone() const override { return new ExtensionIcon(vertical_); }

private:
    bool vertical_;
};

// Replaces just the two overflow button icons and leaves the rest to the wrapped style. Each QIcon
// takes ownership of the engine it is given.
class MenuBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) return QIcon(new ExtensionIcon(false));
        if (icon == SP_ToolBarVerticalExtensionButton) return QIcon(new ExtensionIcon(true));
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

// The style belongs to the whole application, so it is installed once, by the first window,
// however many follow.
void use_menu_bar_style() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The proxy stands in front of a style of the kind the application already has.
    QApplication::setStyle(new MenuBarStyle(QApplication::style()->name()));
}

// Closing the top-level closes our window (the App then forgets it).
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(Window& window) : window_(window) {}
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        // The flag lets the Window be told once only. The Native destructor sets it before
        // closing, so that a Window already being destroyed is not called back.
        if (!closing) {
            closing = true;
            window_.close();
        }
        QMainWindow::closeEvent(e);
    }

private:
    Window& window_;
};

// Return and keypad Enter share a name, as do Tab and Backtab, so a binding covers both. Null
// means the key has no name here, and the caller tries other ranges.
const char* key_name(int key) {
    switch (key) {
        case Qt::Key_Escape:
            return "escape";
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "enter";
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return "tab";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Insert:
            return "insert";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Home:
            return "home";
        case Qt::Key_End:
            return "end";
        case Qt::Key_PageUp:
            return "pageup";
        case Qt::Key_PageDown:
            return "pagedown";
        default:
            return nullptr;
    }
}

}  // namespace

// Tries named keys first, then F1 to F24, letters and the remaining visible ASCII; anything else
// gives nullopt, and the canvas falls back to plain text. Qt's letter codes are the capitals, so
// Key_A becomes "a" with or without Shift, which shows only in the modifiers.
std::optional<Keystroke> keystroke_from_qt_key(int key, unsigned modifiers,
                                               const std::string& text) {
    Keystroke k;
    k.modifiers = modifiers_from_qt(Qt::KeyboardModifiers::fromInt(static_cast<int>(modifiers)));
    // Qt reports Shift+Tab as a key of its own; this makes it "tab" with shift set, even if the
    // event lacks the flag.
    if (key == Qt::Key_Backtab) k.modifiers.shift = true;
    if (const char* name = key_name(key)) {
        k.key = name;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // Qt numbers these keys in a row: Key_F5 is 4 above Key_F1, and 4 + 1 gives "f5".
        k.key = "f" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        k.key = std::string(1, static_cast<char>('a' + (key - Qt::Key_A)));
    } else if (key > 32 && key < 127) {
        k.key = std::string(1, static_cast<char>(key));
    } else {
        return std::nullopt;
    }
    const QString typed = QString::fromStdString(text);
    // The typed text is kept only without Control or Alt and if it starts with a printable
    // character. Shift+A carries "A", while Enter, whose text is a control character, carries
    // none.
    if (!k.modifiers.control && !k.modifiers.alt && !typed.isEmpty() && typed.at(0).isPrint())
        k.key_char = text;
    return k;
}

std::optional<Keystroke> keystroke_from_qt(const QKeyEvent& event) {
    return keystroke_from_qt_key(event.key(), static_cast<unsigned>(event.modifiers().toInt()),
                                 event.text().toStdString());
}

Window::Native::~Native() {
    // Leaves the list first, so that an appearance change can no longer reach this object.
    std::erase(live_natives, this);
    if (main) {
        static_cast<MainWindow*>(main.get())->closing = true;
        main->close();
    }
}

std::unique_ptr<Window::Native> make_native(Window& window, const WindowOptions& options,
                                            const std::vector<Menu>& menus, const Keymap& keymap) {
    // Comes before the widgets are made, so the menu bar finds the style in place when it is
    // created.
    use_menu_bar_style();
    auto native = std::make_unique<Window::Native>();
    native->window = &window;
    native->main = std::make_unique<MainWindow>(window);
    auto* canvas = new Canvas(window);
    native->canvas = canvas;
    // The main window takes ownership of the canvas; native->canvas only borrows it and must not
    // be deleted.
    native->main->setCentralWidget(canvas);
    native->kind = options.kind;
    native->resizable = options.resizable;
    if (options.kind == WindowKind::PopUp) {
        // Frameless, above other windows, no task-bar entry.
        native->main->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    }
    native->main->setWindowTitle(QString::fromStdString(options.title));
    if (!options.app_id.empty()) {
        // This setting is for the whole application, not this window: the last window opened with
        // an app id decides it.
        QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
    }
    if (options.min_size) {
        canvas->setMinimumSize(static_cast<int>(options.min_size->width),
                               static_cast<int>(options.min_size->height));
    }
    canvas->resize(static_cast<int>(options.size.width), static_cast<int>(options.size.height));
    // Takes the larger of the hint and the requested size in each direction, so the window does
    // not start smaller than asked.
    native->main->resize(native->main->sizeHint().expandedTo(
        QSize(static_cast<int>(options.size.width), static_cast<int>(options.size.height))));
    // Freezes the size the window has at this moment, so it has to follow the resize above.
    if (!options.resizable) native->main->setFixedSize(native->main->size());
    if (options.centered) {
        // The display the person works on: that of the focused window, else under the pointer.
        QScreen* screen = nullptr;
        if (QWindow* focus = QGuiApplication::focusWindow()) screen = focus->screen();
        if (!screen) screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            // Centres within the available area, which leaves out panels and docks, and moves by
            // the frame's corner because move() counts the frame.
            QRect frame = native->main->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            native->main->move(frame.topLeft());
        }
    }
    live_natives.push_back(native.get());
    // Mapped first; what follows needs the fonts or the session bus, and is still in place
    // before the first frame: the menu bar's layout is a posted event, painting comes later.
    native->main->show();
    flush_display();
    // A child of the main window, so it is deleted together with it.
    auto* watch = new AppearanceWatch(native->main.get());
    watch->on_change = [](const QDBusVariant& value) {
        desktop_scheme = scheme_from(QVariant::fromValue(value));
        tell_windows_appearance();
    };
    // The slot is matched by its text signature at run time. If the slot's name or parameters
    // change without this line, it still compiles but changes of the scheme no longer arrive.
    QDBusConnection::sessionBus().connect(
        "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.portal.Settings", "SettingChanged", watch,
        SLOT(setting_changed(QString, QString, QDBusVariant)));
    // Asked after subscribing, so a change made while the answer is under way is still heard.
    ask_desktop_scheme();
    // A pop-up must skip this, because asking a QMainWindow for its menu bar creates one.
    if (options.kind == WindowKind::Normal) native_set_menus(*native, menus, keymap);
    window.resized({static_cast<float>(canvas->width()), static_cast<float>(canvas->height())});
    return native;
}

void native_set_title(Window::Native& native, const std::string& title) {
    native.main->setWindowTitle(QString::fromStdString(title));
}

// Raising and activating concern the top-level; the canvas then needs the focus itself, or keys
// would not reach it.
void native_activate(Window::Native& native) {
    native.main->raise();
    native.main->activateWindow();
    native.canvas->setFocus();
}

// Only schedules a repaint: Qt merges repeated requests and calls paintEvent later from the event
// loop.
void native_update(Window::Native& native) { native.canvas->update(); }

void native_hide(Window::Native& native) { native.main->hide(); }

void native_resize(Window::Native& native, Size size) {
    // The size asked for is that of the content, so a normal window adds its menu bar: 400 by 300
    // with a bar of 22 becomes 400 by 322. For a pop-up the bar is not even asked for, since that
    // would create it.
    const int extra = native.kind == WindowKind::Normal ? native.main->menuBar()->height() : 0;
    const QSize s(static_cast<int>(size.width), static_cast<int>(size.height) + extra);
    if (native.resizable) {
        native.main->resize(s);
    } else {
        // A fixed window has equal minimum and maximum sizes, which a plain resize cannot leave,
        // so both are moved.
        native.main->setFixedSize(s);
    }
}

// The number is an index into this table, so its order must agree with the callers' numbering. 2
// gives the I-beam; -1 or 7 falls outside and gives the arrow.
void native_set_cursor(Window::Native& native, int cursor) {
    static constexpr Qt::CursorShape kShapes[] = {
        Qt::ArrowCursor,   Qt::PointingHandCursor, Qt::IBeamCursor,     Qt::SizeHorCursor,
        Qt::SizeVerCursor, Qt::CrossCursor,        Qt::ForbiddenCursor,
    };
    const Qt::CursorShape shape = cursor >= 0 && cursor < static_cast<int>(std::size(kShapes))
                                      ? kShapes[cursor]
                                      : Qt::ArrowCursor;
    if (native.canvas->cursor().shape() != shape) native.canvas->setCursor(shape);
}

void native_start_move(Window::Native& native) {
    // The handle is null until Qt has created the native window. From here the window system runs
    // the drag itself.
    if (QWindow* handle = native.main->windowHandle()) handle->startSystemMove();
}

void native_set_maximized(Window::Native& native, bool maximized) {
    if (maximized)
        native.main->showMaximized();
    else
        native.main->showNormal();
}

// Grabs the whole main window, so a menu bar is in the picture too. False means the image could
// not be saved.
bool native_save_png(Window::Native& native, const std::string& path) {
    return native.main->grab().save(QString::fromStdString(path), "PNG");
}

// Builds the menus anew on each call, so it serves both the first setup and later changes. An item
// that is not a separator must have an action, since it is dereferenced for the key lookup.
void native_set_menus(Window::Native& native, const std::vector<Menu>& menus,
                      const Keymap& keymap) {
    QMenuBar* bar = native.main->menuBar();
    bar->clear();
    QWidget* canvas = native.canvas;
    for (const Menu& menu : menus) {
        QMenu* m = bar->addMenu(QString::fromStdString(menu.name));
        for (const MenuItem& item : menu.items) {
            if (item.is_separator()) {
                m->addSeparator();
                continue;
            }
            // The bound keys are shown, not installed: our own dispatch handles them.
            QString title = QString::fromStdString(item.title);
            // Qt shows what follows a tab in the shortcut column. The text is made once, so
            // changed key bindings show only after the menus are built again.
            if (auto k = keymap.keystroke_for(*item.action))
                title += "\t" + QString::fromStdString(k->display());
            QAction* a = m->addAction(title);
            // Stops Qt from moving an item to the application menu on macOS because of its title.
            a->setMenuRole(QAction::NoRole);
            // The handler holds its own share of the action, which therefore outlives the menu
            // list passed in.
            std::shared_ptr<const Action> action = item.action;
            Window* window = native.window;
            // With the canvas as context, the connection ends when the canvas is destroyed, and
            // the plain window pointer is not used after that.
            QObject::connect(a, &QAction::triggered, canvas,
                             [window, action] { window->dispatch_action(*action); });
        }
    }
}

Appearance system_appearance() {
    if (desktop_scheme) return *desktop_scheme;
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255 and is split in the middle: a window colour of 127 counts as
    // dark, 128 as light.
    return palette.color(QPalette::Window).lightness() < 128 ? Appearance::Dark : Appearance::Light;
}

}  // namespace ui
