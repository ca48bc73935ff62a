/*
 * Starts an Xvfb process, connects to it with xcb and plays the window manager by writing
 * properties on the root window and reading the messages sent there. The constructor fills server_
 * only when each step worked, so callers must check ok() before using the other methods, which
 * dereference it. window_of() and set_active() return once the server has handled their changes,
 * so a program started afterwards sees them. activation_request() reads from the same connection's
 * event queue.
 */
#include "support/x_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

// Has no destructor of its own: the constructor's failure paths and ~XDesktop() disconnect and end
// the process by hand.
struct XDesktop::Server {
    pid_t pid = 0;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    // The windows made so far, oldest first; window_of() writes the full list out again each time.
    std::vector<xcb_window_t> clients;

    // Asks the server for the atom, creating it if it doesn't exist yet (the 0 argument).
    // XCB_ATOM_NONE when no reply came.
    xcb_atom_t atom(const char* name) {
        auto reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }
    void set(xcb_window_t window, const char* name, xcb_atom_t type,
             const std::vector<uint32_t>& values) {
        // Format 32 means the length counts 32-bit values, not bytes. Replace mode drops the
        // property's old contents.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32,
                            values.size(), values.data());
        xcb_aux_sync();
    }
    // The server handles a connection's requests in order, so once this reply is here the earlier
    // requests have taken effect. The answer itself is of no interest.
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
};

XDesktop::XDesktop() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    // Xvfb picks a free display and writes its number to this descriptor, which the child inherits
    // under the same number.
    const std::string fd = std::to_string(ends[1]);
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen",  "0",
                          "320x240x24", "-nolisten",  "tcp",      "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto server = std::make_unique<Server>();
    const int spawned =
        posix_spawnp(&server->pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return;
    }
    std::string number;
    // Waits up to ten seconds for each byte. Reading ends at the line end, on a timeout, or at end
    // of file if Xvfb exits without a number; the last works because this process has closed its
    // own writing end.
    pollfd p{ends[0], POLLIN, 0};
    char c = 0;
    while (::poll(&p, 1, 10000) > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ends[0]);
    if (number.empty()) {
        ::kill(server->pid, SIGKILL);
        ::waitpid(server->pid, nullptr, 0);
        return;
    }
    // "99\n" on the pipe becomes ":99".
    const std::string display = ":" + number;
    server->connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns a connection object even on failure, and that too must be disconnected.
    if (xcb_connection_has_error(server->connection)) {
        xcb_disconnect(server->connection);
        ::kill(server->pid, SIGKILL);
        ::waitpid(server->pid, nullptr, 0);
        return;
    }
    server->root = xcb_setup_roots_iterator(xcb_get_setup(server->connection)).data->root;
    // Activation requests are client messages sent to the root window under the substructure
    // masks, so this selection brings them to this connection.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(server->connection, server->root, XCB_CW_EVENT_MASK, &mask);
    server->xcb_aux_sync();
    // Set last, so that a failed start leaves DISPLAY as it was.
    env_.set("DISPLAY", display);
    server_ = std::move(server);
}

XDesktop::~XDesktop() {
    if (!server_) return;
    xcb_disconnect(server_->connection);
    ::kill(server_->pid, SIGTERM);
    ::waitpid(server_->pid, nullptr, 0);
}

bool XDesktop::ok() const { return server_ != nullptr; }

// Needs ok(). The window is created but not mapped, and lasts as long as this connection.
std::uint32_t XDesktop::window_of(int pid) {
    const xcb_window_t window = xcb_generate_id(server_->connection);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(server_->connection)).data;
    xcb_create_window(server_->connection, XCB_COPY_FROM_PARENT, window, server_->root, 0, 0, 10,
                      10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // The process id is set before the window is listed, so a program that finds it in the list
    // can already read its owner.
    server_->set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {static_cast<uint32_t>(pid)});
    server_->clients.push_back(window);
    server_->set(server_->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, server_->clients);
    return window;
}

void XDesktop::set_active(std::uint32_t window) {
    server_->set(server_->root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
}

std::optional<std::uint32_t> XDesktop::activation_request() {
    // One atom names both the root property and the request message.
    const xcb_atom_t request = server_->atom("_NET_ACTIVE_WINDOW");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // Empties the queue of other events as well, such as notices of the windows made by
        // window_of(). It stops at the first request, so later ones wait for the next call.
        while (xcb_generic_event_t* event = xcb_poll_for_event(server_->connection)) {
            std::optional<std::uint32_t> window;
            // The top bit marks an event sent by a client, as these messages are: 161 & 0x7f is
            // 33, XCB_CLIENT_MESSAGE.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == request) window = message->window;
            }
            std::free(event);
            if (window) return window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

}  // namespace testing_support
