/*
 * Runs a pulseaudio process in a temporary directory, steers it through pactl child processes and
 * feeds its pipe source from a thread. start() tries start_once() up to three times, and an
 * attempt counts as good once the server answers a pactl query. add_microphone() needs that
 * running server and opens the pipe's writing end, which play() then hands to its thread, so it
 * has to come before play(). The thread, writer_ and the two atomic flags are shared state:
 * stop_playing() joins the thread before writer_ is closed or the flags are reset.
 */
#include "support/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string_view>
#include <utility>

extern char** environ;

namespace testing_support {

namespace {

using namespace std::chrono_literals;

// Runs a program to its end; its standard output, none when it could not run or failed.
std::optional<std::string> run(std::vector<std::string> args,
                               const std::vector<std::string>& extra_env) {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in the order added, so the pipe becomes its standard output
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addclose(&actions, pipe[1]);
    // The extra entries go in front of the inherited ones, so a lookup that takes the first match
    // finds them before a duplicate from this process.
    std::vector<std::string> env_strings = extra_env;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    std::vector<char*> envp;
    // Pointers are taken only once env_strings is complete: a later push could move the strings
    // and leave the pointers dangling.
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // Reads to the end before waiting for the child, since a child with more output than the pipe
    // holds would block on writing and not exit. If the spawn failed, the writing end is already
    // closed and the first read returns 0.
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe[0]);
    // Tested only after both pipe ends are closed, so this path leaks no descriptor. There is no
    // child to wait for here.
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace

// socket_ and pipe_ are built from root_, which works because root_ is declared before them.
// Ignoring SIGPIPE holds for the whole process and outlasts the object; a write into a closed pipe
// then returns an error, which ends the loop in play().
PulseServer::PulseServer() : socket_(root_.path() / "native"), pipe_(root_.path() / "microphone") {
    // A microphone taken away closes its pipe under the player.
    ::signal(SIGPIPE, SIG_IGN);
}

PulseServer::~PulseServer() {
    // The player comes first because it writes to the descriptor closed next. The server is ended
    // and reaped here, before root_ and env_ are destroyed.
    stop_playing();
    if (writer_ >= 0) ::close(writer_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::string PulseServer::start() {
    // A server that ends at once, on a machine under load, is given another go.
    std::string problem;
    for (int attempt = 0; attempt < 3; ++attempt) {
        problem = start_once();
        if (problem.empty()) return problem;
        // Still set when the server runs but didn't answer in time; start_once() has zeroed it if
        // the process ended by itself or wasn't spawned.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            // A reaped process id may be given to another process, so the destructor must not find
            // it here.
            pid_ = 0;
        }
    }
    return problem;
}

// One attempt: an empty result means the server answered. After a timeout pid_ stays set, and
// start() has to end that process before trying again.
std::string PulseServer::start_once() {
    const std::filesystem::path home = root_.path() / "home";
    const std::filesystem::path runtime = root_.path() / "runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    // Access for the owner alone (0700), as XDG_RUNTIME_DIR requires.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    std::vector<std::string> args = {
        "pulseaudio",
        "-n",  // no configuration of the machine's: only the modules named here
        "--daemonize=no",
        "--exit-idle-time=-1",
        "--disable-shm=yes",
        "--use-pid-file=no",
        "--log-target=file:" + (root_.path() / "server.log").string(),
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.string(),
    };
    // No session bus and no display: every test's server would claim the one name on a bus
    // that a display shares.
    std::vector<std::string> env_strings = {
        "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root_.path() / "no-bus").string()};
    // The variables set above are left out of the inherited ones so that each occurs once; DISPLAY
    // is dropped with no replacement.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (entry.starts_with("DISPLAY=") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") ||
            entry.starts_with("HOME=") || entry.starts_with("XDG_RUNTIME_DIR="))
            continue;
        env_strings.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (::posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        // After a failed spawn the value of pid_ is unspecified, and start() and the destructor
        // act on any positive one.
        pid_ = 0;
        return "couldn't start pulseaudio (is it installed?)";
    }
    posix_spawn_file_actions_destroy(&actions);
    env_.set("PULSE_SERVER", "unix:" + socket_.string());
    // The time is checked only after a failed query, so an attempt may overrun ten seconds by the
    // length of one pactl run.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!pactl({"info"})) {
        if (std::chrono::steady_clock::now() > deadline)
            return "pulseaudio didn't answer on " + socket_.string();
        int status = 0;
        // A look without blocking that also reaps the process if it has ended; pid_ is then
        // cleared so that nobody signals it later. The status reported is the raw wait status:
        // exit code 1 reads as 256 on Linux.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            std::ifstream log(root_.path() / "server.log");
            const std::string said((std::istreambuf_iterator<char>(log)),
                                   std::istreambuf_iterator<char>());
            return "pulseaudio ended at once (status " + std::to_string(status) + "): " + said;
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

std::optional<std::string> PulseServer::pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"pactl"};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, {"PULSE_SERVER=unix:" + socket_.string()});
}

std::optional<int> PulseServer::add_microphone(const std::string& format, int rate, int channels) {
    // The player must be gone before its descriptor is closed, and writer_ goes back to -1 so that
    // a failure further down leaves no stale number behind.
    stop_playing();
    if (writer_ >= 0) ::close(std::exchange(writer_, -1));
    std::filesystem::remove(pipe_);
    // The module has to be loaded before the pipe is opened below, as opening a pipe for writing
    // blocks until it has a reader.
    const auto index =
        pactl({"load-module", "module-pipe-source", "source_name=microphone",
               "file=" + pipe_.string(), "format=" + format, "rate=" + std::to_string(rate),
               "channels=" + std::to_string(channels)});
    if (!index || !pactl({"set-default-source", "microphone"})) return std::nullopt;
    // Held open from here on: a source without a writer records silence of its own.
    writer_ = ::open(pipe_.c_str(), O_WRONLY | O_CLOEXEC);
    // pactl prints the index with a line end, at which stoi stops: "17\n" gives 17.
    return std::stoi(*index);
}

bool PulseServer::remove(int module) {
    return pactl({"unload-module", std::to_string(module)}).has_value();
}

void PulseServer::play(std::vector<std::uint8_t> bytes, std::size_t bytes_per_second) {
    // The old thread is joined before the flags are reset; otherwise it could miss its order to
    // quit or overwrite fed_ for the new run.
    stop_playing();
    fed_ = false;
    quit_ = false;
    // The source reads its pipe as it fills; written at the pace of a real microphone, nothing
    // piles up in the server.
    player_ = std::thread([this, bytes = std::move(bytes), bytes_per_second, fd = writer_] {
        if (fd < 0) return;
        // Whole frames of up to 16 bytes per write, and writes small enough to go in whole: the
        // source can't take a partial frame.
        const std::size_t chunk =
            std::clamp<std::size_t>(bytes_per_second / 100 / 16 * 16, 16, 4096);
        // A chunk is about ten milliseconds of sound, rounded down to a multiple of 16: 96000
        // bytes per second give 960, and 88200 give 882, hence 880. Rates under 1600 end up at the
        // lower bound of 16.
        const auto began = std::chrono::steady_clock::now();
        std::size_t written = 0;
        while (written < bytes.size() && !quit_) {
            const std::size_t n = std::min(chunk, bytes.size() - written);
            const ssize_t w = ::write(fd, bytes.data() + written, n);
            // An error, such as the reader having gone, ends playing with fed_ still false.
            if (w <= 0) break;
            written += static_cast<std::size_t>(w);
            // Each wake-up is reckoned from the start, not from the last write, so delays don't
            // add up: at 96000 bytes per second, 48000 bytes written means 500000 microseconds
            // after began.
            std::this_thread::sleep_until(
                began + std::chrono::microseconds(written * 1000000 / bytes_per_second));
        }
        // False after a quit or a failed write that left bytes over; true at once for empty input.
        fed_ = written == bytes.size();
    });
}

// The flag is looked at between chunks, so the join waits for the write and sleep in progress.
// Does no harm when no thread was started.
void PulseServer::stop_playing() {
    quit_ = true;
    if (player_.joinable()) player_.join();
}

}  // namespace testing_support
