#pragma once

// The whole program as a person runs it: the dev service and the real velmora-desktop binary
// under an X server of their own, a private session bus with a keyring and a notification
// daemon, a browser stand-in that notes the links it is given. Tests act only through the X
// server (xdotool) and the bus, and read the dev service's own records.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/json.h"
#include "api/login.h"
#include "e2e/screen.h"
#include "support/notification_daemon.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace e2e {

using namespace std::chrono_literals;
using Json = api::Json;

// How long a condition may take to come true. Generous: other builds may load the machine.
inline constexpr std::chrono::milliseconds kPatience = 90s;

// Checks `done` every 50 ms until it holds; false when `limit` passed first.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// A process started by a test, stopped (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

    Child() = default;
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Standard output and error go to the files; `env` changes the test's environment for it.
    bool start(const std::vector<std::string>& args, const std::filesystem::path& out,
               const std::filesystem::path& err, const Env& env = {});
    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once it ended within `limit` (a signal's number negated).
    std::optional<int> wait(std::chrono::milliseconds limit);
    void stop();

private:
    pid_t pid_ = 0;
    std::optional<int> status_;
};

// The dev service as a process of its own on loopback.
class Service {
public:
    static constexpr const char* kKey = "e2e-key";

    explicit Service(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Empty on success, else why it did not come up.
    std::string start(const std::vector<std::string>& args = {});
    const std::string& url() const { return url_; }
    pid_t pid() const { return child_.pid(); }

    // A control ("/dev/faults") or a plain GET of the service; null when nothing came back.
    Json get(const std::string& path) const;
    Json post(const std::string& path, const Json& body) const;
    // A method call with the service's key, as another client of the account would make it.
    Json call(const std::string& method,
              const std::vector<std::pair<std::string, std::string>>& query = {}) const;
    Json call_post(const std::string& method, const Json& body) const;

    // The lines it logged so far (method, path, status), and how many hold `fragment`.
    std::vector<std::string> log() const;
    size_t count(const std::string& fragment) const;
    // The messages it received, by client message id (GET /dev/received).
    std::vector<Json> received() const;
    // The items of a thread of the first account.
    std::vector<Json> items(const std::string& agent, const std::string& thread) const;

private:
    std::filesystem::path folder_;
    Child child_;
    std::string url_;
};

// The seat: an X server, a session bus with gnome-keyring and python3-dbusmock's notification
// daemon, a home folder and a browser stand-in (an "xdg-open" first on the PATH that writes
// down each link). Everything started here lives in the test's environment for its life.
class Seat {
public:
    Seat();
    ~Seat();
    Seat(const Seat&) = delete;
    Seat& operator=(const Seat&) = delete;

    // Empty on success, else what could not be started.
    std::string start();

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    const std::string& display() const { return display_; }
    Screen& screen() { return *screen_; }
    testing_support::NotificationDaemon& notifications() { return notifications_; }

    // The links the browser stand-in was given, in order.
    std::vector<std::string> opened() const;
    // Follows the newest link the program opened, as a person approving in the browser does;
    // `query` is added to it ("&account=2"). False when no link came within the patience.
    bool approve_newest_link(size_t seen, const std::string& query = {});
    // The sign-ins saved in the keychain for `url`.
    std::vector<api::Login> saved_sign_ins(const std::string& url) const;
    // The settings file's text, empty when there is none.
    std::string settings() const;

    // The test process's running children. Orphans come to it (a subreaper), so what the
    // program started and left behind shows here once it ended; those that ended are reaped.
    std::set<pid_t> children();

private:
    testing_support::TempDir root_;
    testing_support::ScopedEnv env_;
    Child server_, keyring_;
    testing_support::NotificationDaemon notifications_;
    std::string display_;
    std::unique_ptr<Screen> screen_;
};

// The real velmora-desktop binary on the seat, pointed at the service.
class Program {
public:
    Program(Seat& seat, std::string url) : seat_(seat), url_(std::move(url)) {}
    ~Program() { stop(); }

    // Starts it and waits for its main window to show; empty on success, else why not.
    std::string start(const Child::Env& env = {});
    pid_t pid() const { return child_.pid(); }
    bool running() { return child_.running(); }
    std::optional<int> wait(std::chrono::milliseconds limit) { return child_.wait(limit); }
    void stop() { child_.stop(); }

    // The main window's place on the screen and what it shows now.
    Rect bounds() const { return seat_.screen().bounds(window_); }
    // The X window found at the start.
    unsigned long window() const { return window_; }
    Picture picture() const { return seat_.screen().grab(bounds()); }
    // Saves a picture of the window under the test's output folder (VELMORA_E2E_SHOTS, else
    // the seat's folder) for a person to look at after a failure.
    std::string shot(const std::string& name) const;
    // Resident memory in KiB (0 once it ended).
    long rss_kib() const;
    // What it wrote on standard error so far.
    std::string errors() const;

    // Keys and clicks through the X server, with the pointer over the window.
    bool keys(const std::string& chords);
    bool type(const std::string& text);
    bool click(int x, int y);  // window coordinates

private:
    Seat& seat_;
    std::string url_;
    Child child_;
    unsigned long window_ = 0;
    int runs_ = 0;
};

// Paths of the built programs.
std::string built(const std::string& relative);

// A fresh client-side identity for a text: the test's messages are told apart by their text.
std::string unique_text(const std::string& stem);

}  // namespace e2e
