/*
 * Starts a tool with posix_spawn, collects its output through a pipe and turns its end into a Ran.
 * One deadline, set after the spawn, covers both reading to end of file and waiting for the exit;
 * missing it kills the process group and discards the output. A failed pipe or spawn returns the
 * initial Ran, whose end is NotStarted.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace platform::process {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it once: reset() stores -1, so the destructor does not close it
// again. Copying is deleted because two owners would close the same number.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A passed deadline gives 0 and not a negative number, which poll would take as waiting for ever.
// Fractions are cut: 2.9 ms left gives 2.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads the pipe to its end; false when the deadline came first.
bool read_all(int fd, Clock::time_point deadline, std::string& out) {
    char buffer[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return true;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

// Waits for the child until the deadline; false when it is still running then.
bool wait_until(pid_t pid, Clock::time_point deadline, int& wstatus) {
    for (;;) {
        const pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
        if (got == pid) return true;
        if (got < 0 && errno != EINTR) return true;
        if (Clock::now() >= deadline) return false;
        // waitpid takes no time limit, so the child is checked every 5 ms or so.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Ran run(const Command& command) {
    Ran ran;
    int ends[2];
    // Close-on-exec keeps both pipe ends out of the tool; the dup2 below gives it a copy on
    // descriptor 1 without that flag.
    if (::pipe2(ends, O_CLOEXEC) != 0) return ran;
    Fd reader(ends[0]), writer(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writer.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    // A group of its own, so that a time-out also ends what the tool started; default signal
    // handling and no blocked signals, whatever this program has set.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string program = command.program.string();
    std::vector<std::string> words{program};
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of words, so that vector must be complete before they
    // are taken and stay unchanged until the spawn.
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (const auto& [name, value] : command.environment) variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Our write end must go before reading starts: while it is open the pipe reports no end of
    // file, and read_all would wait until the deadline.
    writer.reset();
    if (spawned != 0) return ran;

    const Clock::time_point deadline = Clock::now() + command.time_limit;
    int wstatus = 0;
    if (!read_all(reader.get(), deadline, ran.output) || !wait_until(pid, deadline, wstatus)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Reaps the killed child so that no zombie stays, trying again when a signal interrupts
        // the wait.
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        ran.end = Ran::End::TimedOut;
        ran.output.clear();
        return ran;
    }
    if (WIFEXITED(wstatus)) {
        ran.end = Ran::End::Exited;
        ran.status = WEXITSTATUS(wstatus);
    } else {
        ran.end = Ran::End::Signalled;
        ran.status = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    }
    return ran;
}

}  // namespace platform::process
