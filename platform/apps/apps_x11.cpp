/*
 * Answers questions about running programs from two sources: the /proc link for a process's
 * executable, and window properties on the X server for the active window and the window list.
 * Each query that needs the X server makes its own Display and must see open() return true before
 * asking it anything else, since a failed connection has no root window. A process id property
 * read from a window ties it to its process, both for active_pid() and for the search in
 * activate().
 */
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/apps/apps.h"

namespace platform::apps {

namespace {

// One short-lived connection per question: these are asked seldom, and a connection of our own
// keeps clear of the one the UI toolkit holds.
class Display {
public:
    Display() {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return;
        int screen_number = 0;
        // xcb_connect returns an object even when it fails, so the pointer is kept and the
        // destructor disconnects it in either case. The failure shows only in the error check,
        // which leaves root_ unset and open() false.
        connection_ = xcb_connect(name, &screen_number);
        if (xcb_connection_has_error(connection_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        // Screens can only be reached by stepping through them: for ":0.1" the number is 1 and one
        // step is made. A number past the last screen runs rem down to 0, and root_ stays unset.
        for (int i = 0; it.rem && i < screen_number; ++i) xcb_screen_next(&it);
        if (it.rem) root_ = it.data->root;
    }
    ~Display() {
        if (connection_) xcb_disconnect(connection_);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool open() const { return root_ != XCB_WINDOW_NONE; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name) const {
        // The 1 means "only if it exists": a name that nobody has interned gives XCB_ATOM_NONE
        // instead of being created on the server.
        auto cookie =
            xcb_intern_atom(connection_, 1, static_cast<uint16_t>(std::string(name).size()), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The 32-bit values of a property of the given type; empty when it is not set so.
    std::vector<uint32_t> values(xcb_window_t window, const char* property, xcb_atom_t type) const {
        const xcb_atom_t name = atom(property);
        if (name == XCB_ATOM_NONE) return {};
        // The length counts 32-bit units, so one call returns at most 4096 values.
        auto cookie = xcb_get_property(connection_, 0, window, name, type, 0, 4096);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(connection_, cookie, nullptr), &std::free);
        // For a property of another type the server replies with the actual type and no data, and
        // for an unset one with no type. The format must be 32 for the cast below to hold.
        if (!reply || reply->type != type || reply->format != 32) return {};
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes here: 12 bytes make 3 values.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::vector<uint32_t>(data, data + count);
    }

    std::optional<xcb_window_t> active_window() const {
        const auto active = values(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        if (active.empty() || active[0] == XCB_WINDOW_NONE) return std::nullopt;
        return active[0];
    }

    std::optional<int> pid_of(xcb_window_t window) const {
        const auto pid = values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        // The upper bound keeps the conversion to int from turning negative.
        if (pid.empty() || pid[0] == 0 || pid[0] > 0x7fffffffu) return std::nullopt;
        return static_cast<int>(pid[0]);
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
};

}  // namespace

std::optional<std::filesystem::path> executable(int pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    // With the error_code overload, a vanished process or a denied link is an ordinary result
    // rather than an exception.
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    if (error || target.empty()) return std::nullopt;
    return target;
}

std::optional<int> active_pid() {
    Display display;
    if (!display.open()) return std::nullopt;
    const auto window = display.active_window();
    if (!window) return std::nullopt;
    return display.pid_of(*window);
}

bool this_program_active() {
    const auto pid = active_pid();
    return pid && *pid == static_cast<int>(::getpid());
}

bool activate(int pid) {
    if (pid <= 0) return false;
    Display display;
    if (!display.open()) return false;
    xcb_window_t target = XCB_WINDOW_NONE;
    for (const uint32_t window :
         display.values(display.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        // A window without a usable process id gives nullopt, which equals no pid, so it is passed
        // over. The first match in list order wins.
        if (display.pid_of(window) == pid) {
            target = window;
            break;
        }
    }
    if (target == XCB_WINDOW_NONE) return false;
    const xcb_atom_t request = display.atom("_NET_ACTIVE_WINDOW");
    if (request == XCB_ATOM_NONE) return false;

    // Source 1: an application asks; no timestamp of a user action is at hand.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = request;
    event.data.data32[0] = 1;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = display.active_window().value_or(XCB_WINDOW_NONE);
    // The message goes to the root window with the substructure masks, which is how it reaches the
    // window manager; event.window says which window is meant.
    auto cookie = xcb_send_event_checked(
        display.connection(), 0, display.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    // Waits for the server's answer, so the request has been handled before Display closes the
    // connection.
    std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(display.connection(), cookie), &std::free);
    return !error;
}

}  // namespace platform::apps
