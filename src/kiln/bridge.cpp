/*
 * Finds the window of the companion application that shows a given job, and brings it to the
 * front. prepare checks the names, locates a command-line tool, runs it twice for JSON reports and
 * has resolve join them into a Target. select then uses the tool to switch that client to the
 * session and window, and activate raises the process. Whenever something is missing, malformed or
 * ambiguous, the answer is empty or false and no guess is made.
 */
#include "kiln/bridge.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "platform/apps/apps.h"
#include "platform/files/files.h"
#include "platform/process/process.h"

namespace kiln_mac {

namespace {

// The tool's own time-out is a second per request; a tool that still hangs after this long
// would pin a worker and leave its row waiting, so it counts as absent.
constexpr std::chrono::milliseconds kTimeLimit{5000};

bool hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool prefixed_hex(std::string_view text, std::string_view prefix, std::size_t digits) {
    // The length must match exactly, so the loop below sees just the digits. With prefix "job_"
    // and 10 digits, "job_0123abcdef" passes at 14 characters, and one digit more or less fails.
    // Both letter cases are accepted.
    if (text.size() != prefix.size() + digits || !text.starts_with(prefix)) return false;
    for (char c : text.substr(prefix.size()))
        if (!hex(c)) return false;
    return true;
}

// Checks the 8-4-4-4-12 layout, with dashes at offsets 8, 13, 18 and 23. Capital letters fail
// here, unlike in hex.
bool lower_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool string_is(const api::Json& value, std::string_view text) {
    // The type is checked before the string is borrowed, so a number, null or object simply does
    // not match.
    return value.is_string() && value.get_ref<const std::string&>() == text;
}

// Gives a reference into the document, so the parsed JSON must outlive it.
const api::Json& at(const api::Json& value, const char* first, const char* second) {
    return api::member(api::member(value, first), second);
}

std::optional<std::filesystem::path> under_support(std::string_view relative) {
    auto support = platform::files::application_support();
    if (!support) return std::nullopt;
    return *support / std::string(relative);
}

bool passes(const std::filesystem::path& location, uid_t home_owner) {
    struct stat st {};
    if (::stat(location.c_str(), &st) != 0) return false;
    // A regular file, not writable by everyone, executable by someone, and owned by root or the
    // home folder's owner: mode 0755 passes, 0757 and 0644 don't. stat follows symbolic links, so
    // this judges the file a link leads to.
    return S_ISREG(st.st_mode) && (st.st_mode & S_IWOTH) == 0 && (st.st_mode & 0111) != 0 &&
           (st.st_uid == 0 || st.st_uid == home_owner);
}

std::optional<api::Json> document(const std::optional<std::string>& output) {
    // A failed run and unreadable output both end up empty, so prepare needs one test for either.
    if (!output) return std::nullopt;
    auto parsed = api::parse_json(*output);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

// A matching client of the listing: exactly one, or none at all.
const api::Json* kiln_client(const api::Json& listing, std::string_view platform) {
    const api::Json& clients = api::member(listing, "clients");
    if (!clients.is_array()) return nullptr;
    const api::Json* found = nullptr;
    for (const api::Json& client : clients) {
        const bool matches = string_is(at(client, "info", "platform"), platform) &&
                             string_is(at(client, "info", "kind"), "app") &&
                             string_is(at(client, "info", "name"), "Kiln") &&
                             string_is(at(client, "principal", "kind"), "peer") &&
                             string_is(at(client, "principal", "transport"), "unix") &&
                             string_is(api::member(client, "connection_state"), "connected");
        if (!matches) continue;
        // The loop goes on after the first match just to find a second one. Two matching clients
        // leave open which is meant, so neither is used.
        if (found) return nullptr;
        found = &client;
    }
    return found;
}

// The process runs the companion application: its executable is one of the application's.
bool is_companion(int pid, const Companion& where) {
    // Asks for the executable the process runs at this moment, so an id whose process has ended
    // does not match.
    const auto running = platform::apps::executable(pid);
    if (!running) return false;
    std::vector<std::filesystem::path> places;
    if (!where.home_app.empty() && platform::files::home()) {
        if (auto home_app = under_support(where.home_app)) places.push_back(*home_app);
    }
    if (!where.system_app.empty()) places.emplace_back(std::string(where.system_app));
    for (const auto& place : places) {
        std::error_code error;
        // canonical resolves links, so an application installed through a link still equals the
        // running path. It fails for a path that doesn't exist, and the error code turns that into
        // skipping this place instead of an exception.
        const auto resolved = std::filesystem::canonical(place, error);
        if (!error && resolved == *running) return true;
    }
    return false;
}

}  // namespace

const Companion& companion() {
#ifdef __APPLE__
    return kMacos;
#else
    return kLinux;
#endif
}

// prepare passes the name to the tool as an argument; the fixed prefix and hex digits mean it
// can't be taken for an option.
bool is_session_name(std::string_view name) { return prefixed_hex(name, "velmora-", 12); }

bool is_job_id(std::string_view job) { return prefixed_hex(job, "job_", 10); }

std::optional<std::filesystem::path> cli(const Companion& where) {
    const auto home = platform::files::home();
    if (!home) return std::nullopt;
    // The home folder's owner may own the tool; unknown, no location passes.
    struct stat home_status {};
    if (::stat(home->c_str(), &home_status) != 0) return std::nullopt;
    std::vector<std::filesystem::path> places;
    // The copy in the user's support folder is tried before the system one, and the first that
    // passes is used.
    if (auto home_tool = under_support(where.home_tool)) places.push_back(*home_tool);
    places.emplace_back(std::string(where.system_tool));
    for (const auto& place : places)
        if (passes(place, home_status.st_uid)) return place;
    return std::nullopt;
}

std::optional<std::string> run(const std::filesystem::path& tool,
                               const std::vector<std::string>& arguments) {
    // The calls in this file pass three arguments (the client list), four (the inspection) and six
    // (the selection).
    if (arguments.size() < 3 || arguments.size() > 6) return std::nullopt;
    platform::process::Command command;
    command.program = tool;
    // The fixed options come first, ahead of the caller's arguments.
    for (std::string_view option : kOptions) command.arguments.emplace_back(option);
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    // The search path is fixed instead of taken from this process. Of the three variables below,
    // an unset one is left out rather than passed empty.
    command.environment.emplace_back("PATH", "/usr/bin:/bin");
    for (const char* name : {"HOME", "USER", "TMPDIR"})
        if (const char* value = std::getenv(name)) command.environment.emplace_back(name, value);
    command.time_limit = kTimeLimit;
    platform::process::Ran ran = platform::process::run(command);
    // Output of a run that did not succeed is dropped, so callers never parse half a report.
    if (!ran.succeeded()) return std::nullopt;
    return std::move(ran.output);
}

std::optional<std::string> full(const api::Json& value, std::string_view prefix) {
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // The prefix test must come first: substr throws when the text is shorter than the prefix. The
    // result keeps the prefix, so a window id is "window:" plus 36 characters, 43 in all.
    if (!text.starts_with(prefix) || !lower_uuid(std::string_view(text).substr(prefix.size())))
        return std::nullopt;
    return text;
}

std::optional<Target> resolve(const api::Json& inspection, const api::Json& listing,
                              std::string_view session, std::string_view job,
                              const Companion& where) {
    // The report has to be about the session asked for, or its windows say nothing about the job.
    if (!string_is(api::member(inspection, "label"), session)) return std::nullopt;
    const auto window = full(api::member(inspection, "active_window_id"), "window:");
    if (!window) return std::nullopt;
    const api::Json& windows = api::member(inspection, "windows");
    if (!windows.is_array()) return std::nullopt;
    // The job's label must appear on exactly one window, and that window must be the active one.
    // Two windows with the label give no target, even if one of them is active.
    bool seen = false;
    for (const api::Json& each : windows) {
        if (!string_is(api::member(each, "label"), job)) continue;
        if (seen || !string_is(api::member(each, "window_id"), *window)) return std::nullopt;
        seen = true;
    }
    if (!seen) return std::nullopt;

    const api::Json* client = kiln_client(listing, where.platform);
    if (!client) return std::nullopt;
    auto client_id = full(api::member(*client, "client_id"), "client:");
    if (!client_id) return std::nullopt;
    auto session_id = full(api::member(inspection, "session_id"), "session:");
    if (!session_id) return std::nullopt;
    // An integer as written: a fraction or an exponent makes the reader's number a float.
    const api::Json& pid = at(*client, "principal", "pid");
    if (!pid.is_number_integer()) return std::nullopt;
    // An unsigned number is capped at 2^40 before the cast, because one above the signed range
    // would turn negative. The cap is itself far over the limit below, so 2^64 - 1 is still
    // refused; -5 takes the signed branch and fails the lower bound.
    const std::int64_t value = pid.is_number_unsigned()
                                   ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                         pid.get<std::uint64_t>(), 1ull << 40))
                                   : pid.get<std::int64_t>();
    // The upper bound is the largest 32-bit signed value, which makes the cast below exact. Zero
    // and negative ids name no single process.
    if (value < 1 || value > 2147483647) return std::nullopt;
    return Target{std::move(*client_id), std::move(*session_id), *window,
                  static_cast<std::int32_t>(value)};
}

std::optional<Target> prepare(const std::string& session, const std::string& job,
                              const Companion& where) {
    // The names are checked before any process starts. After that this may block for two tool
    // runs, each with its own five-second limit.
    if (!is_session_name(session) || !is_job_id(job)) return std::nullopt;
    const auto tool = cli(where);
    if (!tool) return std::nullopt;
    const auto inspection = document(run(*tool, {"session", "inspect", session, "--json"}));
    if (!inspection) return std::nullopt;
    const auto listing = document(run(*tool, {"client", "ls", "--json"}));
    if (!listing) return std::nullopt;
    return resolve(*inspection, *listing, session, job, where);
}

bool Target::ready(const Companion& where) const {
    // The id was read from a report and may since belong to another process, so the executable is
    // looked up again. This program must also be the active one.
    return is_companion(pid, where) && platform::apps::this_program_active();
}

std::optional<Target> Target::select(const Companion& where) && {
    // The tool is looked up afresh, since it may have been removed or changed since prepare.
    const auto tool = cli(where);
    if (!tool) return std::nullopt;
    if (!run(*tool, {"-C", client, "do", "session.select", "session_id=" + session,
                     "window_id=" + window}))
        return std::nullopt;
    // Consumes the target and hands it back only if the tool succeeded, so a caller goes on to
    // activate with a window that was selected.
    return std::move(*this);
}

bool Target::activate(const Companion& where) const {
    // The check runs right before the activation, and if it fails, no process is raised.
    return ready(where) && platform::apps::activate(pid);
}

}  // namespace kiln_mac
