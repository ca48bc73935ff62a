#pragma once

// The Qt side of a window; only ui/ sources include this.

#include <memory>
#include <string>
#include <vector>

#include "ui/keymap.h"
#include "ui/menu.h"
#include "ui/window.h"

class QMainWindow;
class QWidget;
class QKeyEvent;
class QObject;

namespace ui {

struct Window::Native {
    ~Native();
    std::unique_ptr<QMainWindow> main;
    QWidget* canvas = nullptr;
    Window* window = nullptr;
    WindowKind kind = WindowKind::Normal;
    bool resizable = true;
};

std::unique_ptr<Window::Native> make_native(Window& window, const WindowOptions& options,
                                            const std::vector<Menu>& menus, const Keymap& keymap);
void native_set_title(Window::Native& native, const std::string& title);
void native_activate(Window::Native& native);
void native_update(Window::Native& native);
void native_hide(Window::Native& native);
void native_start_move(Window::Native& native);
void native_set_maximized(Window::Native& native, bool maximized);
void native_resize(Window::Native& native, Size size);
bool native_save_png(Window::Native& native, const std::string& path);
void native_set_cursor(Window::Native& native, int cursor);  // a CursorStyle
void native_set_menus(Window::Native& native, const std::vector<Menu>& menus, const Keymap& keymap);

// The desktop's light or dark setting, without waiting: the colour-scheme the desktop gave over
// D-Bus where it offers one, else the palette. The first call asks the desktop; every open window
// is told its answer when it comes.
Appearance system_appearance();

// The keystroke a Qt key press stands for (no key: a bare modifier or an unknown key).
std::optional<Keystroke> keystroke_from_qt(const QKeyEvent& event);

}  // namespace ui
