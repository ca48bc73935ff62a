#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

// A private session bus of its own (DBUS_SESSION_BUS_ADDRESS points at it for the life of the
// object) and, once started, python3-dbusmock's notification daemon on it. The daemon records
// every call it gets, one line each ("Notify \"app\" 0 \"\" \"title\" ..."), so tests read
// what a program asked of the service.
class NotificationDaemon {
public:
    NotificationDaemon();
    ~NotificationDaemon();
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

    // Starts the bus; empty on success, else what went wrong.
    std::string start_bus();
    // Starts the bus and the daemon, with its capabilities ("body actions").
    std::string start(const std::string& capabilities);
    // Starts the daemon on the bus already started, so that other services can share it.
    std::string start_daemon(const std::string& capabilities);

    // The calls the daemon recorded so far, without their time stamps.
    std::vector<std::string> calls() const;
    // Calls whose line begins with `method`.
    std::vector<std::string> calls_of(const std::string& method) const;
    // Has the daemon emit a signal as a server does when a person acts.
    void emit_action(unsigned id, const std::string& key);
    void emit_closed(unsigned id);

private:
    void emit_signal(const std::string& name, const std::string& args);

    TempDir root_;
    ScopedEnv env_;
    pid_t bus_pid_ = 0;
    pid_t daemon_pid_ = 0;
    std::filesystem::path log_;
};

}  // namespace testing_support
