#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace testing_support {

// A private X display (Xvfb) for one test, with DISPLAY pointing at it while the object lives,
// on which the test plays the window manager: it lists windows of processes and says which one
// is active the way an EWMH window manager does, and hears the activation requests sent to it.
class XDesktop {
public:
    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Whether the display runs; false where Xvfb is missing.
    bool ok() const;
    // A new top-level window of the process, listed in the client list.
    std::uint32_t window_of(int pid);
    // The window the desktop has active (0 for none).
    void set_active(std::uint32_t window);
    // The window of the next activation request, waiting up to two seconds for one.
    std::optional<std::uint32_t> activation_request();

private:
    struct Server;
    std::unique_ptr<Server> server_;
    ScopedEnv env_;
};

}  // namespace testing_support
