/*
 * Starts a desktop program, its service and a private desktop as child processes, and lets a test
 * drive and observe them. Child spawns the processes with their output appended to files, and
 * Service and Seat poll those files for the address or display number printed on the first line.
 * The seat has to be built and started before the program, because a child gets a copy of the
 * test's environment as it stands at the spawn. Input goes through the seat's screen; results come
 * back from the service's log, its HTTP answers and files in the seat's folder.
 */
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "accounts/accounts.h"
#include "platform/keychain/keychain.h"
#include "preferences/preferences.h"

// POSIX leaves this declaration to the program; Child::start copies the variables from it.
extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A file that is missing or can't be opened reads as empty text, so callers may poll for one that
// a child has yet to create.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty lines are dropped, but a last line without its newline still counts.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The first line of a file once a process has written it whole.
std::optional<std::string> first_line(const fs::path& path, Child& writer) {
    std::optional<std::string> line;
    // Without the newline the text may be cut short: "12" could still grow into "123". The wait
    // also ends when the writer has exited, so a process that fails at once doesn't use up the
    // full patience.
    eventually([&] {
        const std::string text = read_file(path);
        if (const auto end = text.find('\n'); end != std::string::npos) line = text.substr(0, end);
        return line.has_value() || !writer.running();
    });
    return line;
}

httplib::Client client_for(const std::string& url) {
    httplib::Client client(url);
    client.set_connection_timeout(10);
    client.set_read_timeout(30);
    return client;
}

// Null stands for both no response and a body that isn't JSON; the false argument makes the parser
// return a discarded value instead of throwing. The status isn't looked at, so an error answer
// with a JSON body comes back like any other.
Json parsed(const httplib::Result& result) {
    if (!result) return nullptr;
    Json json = Json::parse(result->body, nullptr, false);
    return json.is_discarded() ? Json(nullptr) : json;
}

}  // namespace

// The condition is checked before the deadline, so it runs at least once even with a limit of
// zero. A slow check isn't interrupted and can overrun the limit.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// The macro must be a string literal, since it is joined to the "/" at compile time.
std::string built(const std::string& relative) { return VELMORA_BINARY_DIR "/" + relative; }

// The process id keeps test processes running side by side apart, the counter keeps texts within
// one process apart: process 4321 gives "First 4321-1", then "Second 4321-2".
std::string unique_text(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + " " + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// ---- Child ----

bool Child::start(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                  const Env& env) {
    // Merging through a map leaves one entry per name, so an override replaces the inherited value
    // instead of standing beside it.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto equals = entry.find('=');
        if (equals != std::string::npos) vars[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // A name without a value is removed from the child's environment. Later entries win over
    // earlier ones.
    for (const auto& [name, value] : env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : vars) env_text.push_back(name + "=" + value);
    // These pointers reach into env_text, so they are taken only once it is complete: growing the
    // vector could move the strings.
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The spawn call wants writable char pointers, which the const arguments can't give.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // A group of its own: stopping it never reaches the test, and its helpers go with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The name is searched on the PATH when it has no slash, as with "Xvfb" or "sh".
    const int spawned =
        posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Zero marks "no process" for running() and stop(). It must never reach kill(), where it would
    // mean the test's own process group.
    if (spawned != 0) pid_ = 0;
    status_.reset();
    return spawned == 0;
}

// Asking also reaps: the first call after the end stores the status, and later calls answer from
// it without waiting on a pid the system may have reused.
bool Child::running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // An exit with code 3 is stored as 3, an end by SIGKILL as -9.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        return false;
    }
    return true;
}

// Empty when the process is still running at the limit, and also when none was started.
std::optional<int> Child::wait(std::chrono::milliseconds limit) {
    eventually([&] { return !running(); }, limit);
    return status_;
}

// Repeated calls do nothing more, so the destructor may follow an explicit stop. The check just
// before the signal also means that the pid hasn't been reaped yet.
void Child::stop() {
    if (!running()) return;
    kill(pid_, SIGTERM);
    if (!wait(10s)) {
        kill(pid_, SIGKILL);
        wait(10s);
    }
}

// ---- Service ----

std::string Service::start(const std::vector<std::string>& args) {
    // Port 0 lets the system pick a free port, so the address is known only from the line the
    // service prints.
    std::vector<std::string> all = {built("tools/dev-service/velmora-dev-service"), "--port", "0",
                                    "--key", kKey};
    all.insert(all.end(), args.begin(), args.end());
    const fs::path out = folder_ / "service.out";
    if (!child_.start(all, out, folder_ / "service.log")) return "the dev service didn't start";
    const auto line = first_line(out, child_);
    if (!line) return "the dev service printed no address: " + read_file(folder_ / "service.log");
    url_ = *line;
    return {};
}

// Unlike call(), this and post() send no key and try only once.
Json Service::get(const std::string& path) const { return parsed(client_for(url_).Get(path)); }

Json Service::post(const std::string& path, const Json& body) const {
    return parsed(client_for(url_).Post(path, body.dump(), "application/json"));
}

namespace {

// The test's own calls meet the service's faults too: they are asked again until answered.
Json answered(const std::function<httplib::Result()>& request) {
    // Fifty tries with 100 ms between them give about five seconds of pauses, plus the requests
    // themselves. No response, 503 and 429 are tried again; another status, even an error, ends
    // the loop.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto result = request();
        if (result && result->status != 503 && result->status != 429) return parsed(result);
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

}  // namespace

Json Service::call(const std::string& method,
                   const std::vector<std::pair<std::string, std::string>>& query) const {
    httplib::Params params;
    for (const auto& [k, v] : query) params.emplace(k, v);
    const httplib::Headers headers = {{"Authorization", std::string("Bearer ") + kKey}};
    return answered([&] { return client_for(url_).Get("/xrpc/" + method, params, headers); });
}

// A request whose answer got lost is sent again, so the body should be one that can arrive twice.
Json Service::call_post(const std::string& method, const Json& body) const {
    const httplib::Headers headers = {{"Authorization", std::string("Bearer ") + kKey}};
    return answered([&] {
        return client_for(url_).Post("/xrpc/" + method, headers, body.dump(), "application/json");
    });
}

std::vector<std::string> Service::log() const {
    return lines_of(read_file(folder_ / "service.log"));
}

// Counts lines, not occurrences. The log only grows while the service runs, so a test takes the
// count before an action and waits for a larger one.
size_t Service::count(const std::string& fragment) const {
    size_t n = 0;
    for (const auto& line : log()) n += line.find(fragment) != std::string::npos;
    return n;
}

// An unanswered request gives an empty list too, so empty alone doesn't prove that nothing
// arrived.
std::vector<Json> Service::received() const {
    const Json report = get("/dev/received");
    std::vector<Json> out;
    if (report.is_object() && report.contains("messages"))
        for (const auto& m : report["messages"]) out.push_back(m);
    return out;
}

std::vector<Json> Service::items(const std::string& agent, const std::string& thread) const {
    const Json history = call("ai.velmora.thread.getItems", {{"agent", agent}, {"thread", thread}});
    std::vector<Json> out;
    if (history.is_object() && history.contains("items"))
        for (const auto& item : history["items"]) out.push_back(item);
    return out;
}

// ---- Seat ----

Seat::Seat() {
    // Orphans of the program come here, so that none is missed when it ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    fs::create_directories(home());
    fs::create_directories(root() / "run");
    fs::create_directories(root() / "bin");
    // The XDG rules ask for a runtime folder that only its owner can enter.
    chmod((root() / "run").c_str(), 0700);
    const fs::path opener = root() / "bin" / "xdg-open";
    // Each call appends its first argument as one line, which opened() reads back. The temporary
    // stream closes at the end of the statement, so the script is complete before it is made
    // executable.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root() / "opened").string()
                          << "'\n";
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    env_.set("HOME", home().string())
        .set("XDG_RUNTIME_DIR", (root() / "run").string())
        .unset("XDG_CONFIG_HOME")
        .unset("XDG_CACHE_HOME")
        .unset("XDG_DATA_HOME")
        .unset("XDG_STATE_HOME")
        .unset("QT_QPA_PLATFORM")
        .unset("VELMORA_API_KEY")
        .unset("VELMORA_AGENT")
        .unset("VELMORA_THEME")
        .set("PATH", (root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    // The web engine's sandbox can't run as root; anyone else keeps it.
    if (geteuid() == 0) env_.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The screen's connection goes before its server, since Xlib by default ends the process when a
// connection breaks. The bus outlives this body, as members are destroyed after it.
Seat::~Seat() {
    screen_.reset();
    keyring_.stop();
    server_.stop();
}

std::string Seat::start() {
    // -displayfd picks a free display without racing the servers of other tests.
    const fs::path number = root() / "display";
    // The display number goes to standard output, thus into the file: "99" there becomes ":99".
    // Without -noreset the server would reset whenever its last client left.
    if (!server_.start({"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten",
                        "tcp", "-noreset"},
                       number, root() / "xvfb.log"))
        return "Xvfb didn't start";
    const auto line = first_line(number, server_);
    if (!line) return "Xvfb gave no display: " + read_file(root() / "xvfb.log");
    display_ = ":" + *line;
    env_.set("DISPLAY", display_);
    screen_ = std::make_unique<Screen>(display_);
    if (!screen_->connected()) return "can't open the display " + display_;

    // The bus comes before the keyring, which has to claim its name there.
    if (std::string error = notifications_.start_bus(); !error.empty()) return error;
    // The keyring is unlocked by a password on its standard input.
    const fs::path password = root() / "password";
    std::ofstream(password) << "e2e-unlock";
    // The exec makes the daemon take over the shell's pid, so stop() signals the daemon itself.
    // The redirection replaces the /dev/null that Child gives as standard input.
    if (!keyring_.start(
            {"sh", "-c",
             "exec gnome-keyring-daemon --foreground --unlock --components=secrets < '" +
                 password.string() + "'"},
            root() / "keyring.out", root() / "keyring.log"))
        return "gnome-keyring-daemon didn't start";
    // A running process isn't enough: the keyring is usable once its name has an owner on the bus.
    const bool keyring = eventually([&] {
        FILE* pipe = popen(
            "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>&1",
            "r");
        std::string said;
        char buffer[256];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) said += buffer;
        if (pipe) pclose(pipe);
        return said.find("boolean true") != std::string::npos || !keyring_.running();
    });
    // The wait also ends when the daemon dies, so its state is checked again to tell the two
    // apart.
    if (!keyring || !keyring_.running())
        return "the keyring didn't come up: " + read_file(root() / "keyring.log");
    return notifications_.start_daemon("body actions");
}

std::vector<std::string> Seat::opened() const { return lines_of(read_file(root() / "opened")); }

// The caller passes the number of links opened before its action, so an older link isn't taken for
// the new one.
bool Seat::approve_newest_link(size_t seen, const std::string& query) {
    if (!eventually([&] { return opened().size() > seen; })) return false;
    const std::string link = opened().back();
    const auto scheme = link.find("://");
    // Searching starts past the scheme's own slashes: with "http" the separator is at 4 and the
    // search begins at 7. What precedes the slash found is the host to connect to.
    const auto path = link.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path == std::string::npos) return false;
    auto page = client_for(link.substr(0, path)).Get(link.substr(path) + query);
    return page && page->status == 200;
}

std::vector<api::Login> Seat::saved_sign_ins(const std::string& url) const {
    // Read by the desktop's own tool, not in this process: a library here would hold on to the
    // bus of the test that asked first.
    FILE* pipe =
        popen("secret-tool lookup service ai.velmora.desktop account login 2>/dev/null", "r");
    if (!pipe) return {};
    std::string item;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) item.append(buffer, n);
    // A failed lookup and an empty item both give an empty list.
    if (pclose(pipe) != 0 || item.empty()) return {};
    // The item is put into a keychain in memory so that the accounts code itself reads the format.
    auto keychain = std::make_shared<platform::MemoryKeychain>();
    (void)keychain->write(accounts::kService, accounts::kAccount, item);
    return accounts::Accounts::load(url, keychain).here();
}

std::string Seat::settings() const {
    const auto file = preferences::file();
    return file ? read_file(*file) : std::string();
}

std::set<pid_t> Seat::children() {
    std::set<pid_t> alive;
    DIR* proc = opendir("/proc");
    if (!proc) return alive;
    while (dirent* entry = readdir(proc)) {
        // Names that aren't numbers, such as "self", turn into 0 and are skipped.
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::istringstream stat(read_file(fs::path("/proc") / entry->d_name / "stat"));
        std::string text = stat.str();
        // The command name stands in parentheses and may itself hold spaces or ")", so the last
        // one counts: "42 (a) b) S 7" leaves "S 7", state S and parent 7. A process that ended
        // meanwhile reads as empty text and is skipped.
        const auto close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent != getpid()) continue;
        if (state == 'Z') {
            waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        alive.insert(pid);
    }
    closedir(proc);
    return alive;
}

// ---- Program ----

std::string Program::start(const Child::Env& env) {
    ++runs_;
    const fs::path folder = seat_.root();
    Child::Env all = {{"VELMORA_URL", url_}};
    // The caller's entries come last, so they can override even VELMORA_URL.
    all.insert(all.end(), env.begin(), env.end());
    if (!child_.start({built("src/velmora-desktop")}, folder / "program.out",
                      folder / "program.log", all))
        return "velmora-desktop didn't start";
    std::optional<unsigned long> window;
    eventually([&] {
        window = seat_.screen().window_of(child_.pid(), "Velmora");
        return window.has_value() || !child_.running();
    });
    if (!window) return "no main window showed; it said: " + errors();
    window_ = *window;
    // The pointer rests over the window: without a window manager, keys go where it is.
    const Rect r = bounds();
    // A window of 1200x800 at (100, 50) puts the pointer at (1260, 450), inside its right edge.
    seat_.screen().xdotool(
        {"mousemove", std::to_string(r.x + r.w - 40), std::to_string(r.y + r.h / 2)});
    return {};
}

// Returns the path so that a failure message can name the picture.
std::string Program::shot(const std::string& name) const {
    const char* folder = std::getenv("VELMORA_E2E_SHOTS");
    const fs::path path = fs::path(folder ? folder : seat_.root().string()) / (name + ".png");
    picture().save_png(path.string());
    return path.string();
}

long Program::rss_kib() const {
    std::ifstream status("/proc/" + std::to_string(child_.pid()) + "/status");
    // The number starts after the six characters of the label: "VmRSS:  51200 kB" gives 51200, as
    // atol skips the blanks and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The log is appended to, so it also holds what earlier starts on this seat wrote.
std::string Program::errors() const { return read_file(seat_.root() / "program.log"); }

// Chords are split at spaces and pressed in order: "ctrl+1 ctrl+2" is two presses, 40 ms apart.
bool Program::keys(const std::string& chords) {
    std::vector<std::string> args = {"key", "--delay", "40"};
    std::istringstream each(chords);
    for (std::string chord; each >> chord;) args.push_back(chord);
    return seat_.screen().xdotool(args);
}

bool Program::type(const std::string& text) {
    // The "--" lets a text that begins with a dash be typed instead of read as an option.
    return seat_.screen().xdotool({"type", "--delay", "15", "--", text});
}

bool Program::click(int x, int y) {
    // The place is asked for at each click, in case the window moved: (10, 20) in a window at
    // (100, 50) is (110, 70) on the screen.
    const Rect r = bounds();
    return seat_.screen().xdotool(
        {"mousemove", std::to_string(r.x + x), std::to_string(r.y + y), "click", "1"});
}

}  // namespace e2e
