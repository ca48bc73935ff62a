#pragma once

#include <filesystem>
#include <optional>

// Running applications: which program a process runs, which one the desktop has in front, and
// bringing another forward. The desktop's side is the X11 window manager's EWMH properties.
namespace platform::apps {

// The executable a running process was started from, as the system resolves it; nothing when
// the process is gone or not ours to inspect.
std::optional<std::filesystem::path> executable(int pid);

// The process of the window the desktop has active; nothing without a display, an active
// window, or a process id on it.
std::optional<int> active_pid();

// Whether the active window belongs to this program.
bool this_program_active();

// Asks the window manager to activate a top-level window of the process. True when such a
// window is listed and the request was sent; the window manager may still decline it.
bool activate(int pid);

}  // namespace platform::apps
