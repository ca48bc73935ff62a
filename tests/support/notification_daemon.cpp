/*
 * Gives a test its own D-Bus session with a mock notification service, to see what was sent and to
 * play the user's reaction. start brings up the bus, puts its address in the environment and then
 * starts python-dbusmock, which finds the bus there. The start functions return an error text,
 * empty on success. Calls are read back from the mock's log, and signals are sent by asking the
 * mock to emit them.
 */
#include "support/notification_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testing_support {
namespace {

// Runs a program to its end with its output in `out`; false when it could not run or failed.
bool run(std::vector<std::string> args, std::string* out = nullptr) {
    int pipe[2];
    if (::pipe(pipe) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out these actions in the order they are added, so both copies must be made
    // before the pipe's own descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    // A daemon that forks away keeps its inherited descriptors: only 1 and 2 may hold the pipe.
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    // The pointers lead into the strings of args, which must stay unchanged until the program is
    // spawned.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string text;
    char buffer[512];
    // Reading ends when no process holds the write end any more, which is why the parent closed
    // its own copy first. It also comes before waitpid: a child with more output than the pipe
    // holds would block and never exit.
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe[0]);
    if (out) *out = text;
    // Without a child there is nothing to wait for.
    if (spawned != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void stop(pid_t& pid) {
    // Zero means not running. The check matters because kill treats 0 and negative numbers as
    // whole groups of processes.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // Makes a second call do nothing. The bus is not a child of this process, so the wait above
    // returns at once for it; the mock is a child and is reaped.
    pid = 0;
}

}  // namespace

NotificationDaemon::NotificationDaemon() : log_(root_.path() / "daemon.log") {}

NotificationDaemon::~NotificationDaemon() {
    // The mock goes first, while its bus still exists.
    stop(daemon_pid_);
    stop(bus_pid_);
}

std::string NotificationDaemon::start_bus() {
    // The bus forks away from dbus-daemon's own process; its pid is printed.
    std::string printed;
    // With --fork the started process exits once the bus is up, so run can return while the bus
    // lives on.
    if (!run({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"},
             &printed)) {
        return "couldn't start a private D-Bus session (dbus-daemon said: " + printed + ")";
    }
    std::istringstream lines(printed);
    std::string address, pid;
    std::getline(lines, address);
    std::getline(lines, pid);
    // run mixes error output into the text, so a warning printed first would land in the address.
    // The prefix check catches that.
    if (address.rfind("unix:", 0) != 0 || pid.empty()) return "dbus-daemon said: " + printed;
    bus_pid_ = std::stoi(pid);
    // Has to happen before the mock or one of the command-line tools starts, as they find the
    // session bus through this variable.
    env_.set("DBUS_SESSION_BUS_ADDRESS", address);
    return {};
}

std::string NotificationDaemon::start(const std::string& capabilities) {
    if (std::string error = start_bus(); !error.empty()) return error;
    return start_daemon(capabilities);
}

std::string NotificationDaemon::start_daemon(const std::string& capabilities) {
    // Debian's own interpreter: the one python3-dbusmock is installed for.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     "-m",
                                     "dbusmock",
                                     "--template",
                                     "notification_daemon",
                                     "-l",
                                     log_.string(),
                                     "-p",
                                     "{\"capabilities\": \"" + capabilities + "\"}"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (root_.path() / "daemon.out").string();
    // Output goes to a file because the mock keeps running and nothing would empty a pipe. The
    // file is read back if the mock ends early.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned =
        ::posix_spawn(&daemon_pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror takes the result rather than errno.
    if (spawned != 0) {
        // Keeps the destructor from signalling a process that was never started.
        daemon_pid_ = 0;
        return "couldn't start python3-dbusmock: " + std::string(std::strerror(spawned));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string owner;
        // The result of run is ignored: a failed query leaves no "boolean true" in the text, and
        // the loop tries again.
        run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.Notifications"},
            &owner);
        if (owner.find("boolean true") != std::string::npos) return {};
        // WNOHANG returns 0 while the mock runs and its pid once it has ended. That also reaps it,
        // so the pid must be cleared before the system gives it to another process.
        if (::waitpid(daemon_pid_, nullptr, WNOHANG) == daemon_pid_) {
            daemon_pid_ = 0;
            std::ifstream in(output);
            std::stringstream said;
            said << in.rdbuf();
            return "the notification daemon ended at start: " + said.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "the notification daemon did not come up";
}

std::vector<std::string> NotificationDaemon::calls() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
        // Drops the leading timestamp: "12.345 Notify ..." becomes "Notify ...". Lines without a
        // space are skipped, and a missing log gives an empty list.
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string call = line.substr(space + 1);
        if (call.rfind("emit ", 0) == 0) continue;  // its own signals, not calls
        out.push_back(std::move(call));
    }
    return out;
}

std::vector<std::string> NotificationDaemon::calls_of(const std::string& method) const {
    std::vector<std::string> out;
    // The added space keeps a name from matching a longer one that begins the same way. A call
    // without arguments is matched by equality.
    for (auto& call : calls())
        if (call.rfind(method + " ", 0) == 0 || call == method) out.push_back(call);
    return out;
}

void NotificationDaemon::emit_action(unsigned id, const std::string& key) {
    // Arguments are written in GVariant text form: id 3 and key "deny" give [<uint32 3>,
    // <'deny'>].
    emit_signal("ActionInvoked", "[<uint32 " + std::to_string(id) + ">, <'" + key + "'>]");
}

void NotificationDaemon::emit_closed(unsigned id) {
    emit_signal("NotificationClosed", "[<uint32 " + std::to_string(id) + ">, <uint32 2>]");
}

void NotificationDaemon::emit_signal(const std::string& name, const std::string& args) {
    // The signature must fit the arguments: "us" is an unsigned number and a string, "uu" two
    // unsigned numbers. Any other signal name gets "uu", so a new signal may need its own case.
    const std::string signature = name == "ActionInvoked" ? "us" : "uu";
    run({"gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
         "/org/freedesktop/Notifications", "--method", "org.freedesktop.DBus.Mock.EmitSignal",
         "org.freedesktop.Notifications", name, signature, args});
}

}  // namespace testing_support
