#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/json.h"

// The bridge to the companion application Kiln through its command-line tool: from a session
// name the service gave to the one running Kiln client, the session and its window, and from
// there to Kiln in front. Every step answers absent or false on any doubt and says nothing.
namespace kiln_mac {

// What binds whatever stands in for Kiln on a platform. Tool and application paths that are
// relative lie under the user's application-support folder. Every step below takes this
// system's row unless given another (tests give one with locations of their own).
struct Companion {
    std::string_view platform;           // "info" → "platform" of Kiln's clients
    std::string_view bundle_identifier;  // how the system names the running application
    std::string_view home_tool;          // tried first
    std::string_view system_tool;        // tried second
    std::string_view home_app;           // the application's executable, where the system
    std::string_view system_app;         // knows no bundle identifier
};

inline constexpr Companion kMacos{
    "macos",
    "com.tallowmere.kiln",
    "com.tallowmere.kiln/KilnServer/Versions/Current/Kiln Server.app/Contents/MacOS/kiln",
    "/Applications/Kiln.app/Contents/Helpers/Kiln Server.kiln/Contents/MacOS/kiln",
    "",
    "",
};
inline constexpr Companion kLinux{
    "linux",
    "com.tallowmere.kiln",
    "com.tallowmere.kiln/KilnServer/current/bin/kiln",
    "/opt/kiln/server/bin/kiln",
    "com.tallowmere.kiln/Kiln/kiln",
    "/opt/kiln/kiln",
};

// This system's row.
const Companion& companion();

// Put before every command; the tool's own time-out, not ours.
inline constexpr std::string_view kOptions[] = {"--autostart=false", "--timeout=1s"};

// "velmora-" and 12 hexadecimal digits of either case.
bool is_session_name(std::string_view name);
// "job_" and 10 hexadecimal digits of either case.
bool is_job_id(std::string_view job);

// The resolved place of one job, every text as the tool printed it.
struct Target {
    std::string client;   // "client:" and a UUID
    std::string session;  // "session:" and a UUID
    std::string window;   // the session's active window, the job's: "window:" and a UUID
    std::int32_t pid = 0;

    // The process is Kiln's and this program is in front now. UI thread.
    bool ready(const Companion& where = companion()) const;
    // Shows the job's window in its session; the target back on success. Blocks on the tool.
    std::optional<Target> select(const Companion& where = companion()) &&;
    // The checks of `ready`, then Kiln brought forward. UI thread.
    bool activate(const Companion& where = companion()) const;

    bool operator==(const Target&) const = default;
};

// The companion's command-line tool: the first location that is a regular file (links
// followed), not writable by others, executable, owned by the super-user or the home folder's
// owner. None without a home folder.
std::optional<std::filesystem::path> cli(const Companion& where = companion());

// Runs the tool with the fixed options and 3 to 6 arguments, a cleared environment, nothing on
// standard input and error; its standard output when it exits with status 0 within 5 seconds.
std::optional<std::string> run(const std::filesystem::path& tool,
                               const std::vector<std::string>& arguments);

// The value's text when it is a string of the prefix and a lower-case hyphenated UUID.
std::optional<std::string> full(const api::Json& value, std::string_view prefix);

// The target that the session inspection and the client listing agree on.
std::optional<Target> resolve(const api::Json& inspection, const api::Json& listing,
                              std::string_view session, std::string_view job,
                              const Companion& where = companion());

// Finds the tool, inspects the session, lists the clients and resolves them. Blocks on the tool.
std::optional<Target> prepare(const std::string& session, const std::string& job,
                              const Companion& where = companion());

}  // namespace kiln_mac
