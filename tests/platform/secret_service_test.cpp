// The keychain against a real Secret Service: a private session bus and a keyring daemon of its
// own, started here and stopped at the end, so the user's keyring is never touched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keychain/keychain.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using platform::Keychain;

// Returns what the command printed. The exit status is dropped and a failed popen gives an empty
// string, so callers judge by the text; their commands add 2>&1 to get error messages into it too.
std::string run_and_read(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
    return out;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A session bus with a keyring daemon serving secrets on it, unlocked with a password.
class PrivateKeyring {
public:
    explicit PrivateKeyring(const std::filesystem::path& root) : root_(root) {
        // The runtime directory is narrowed to its owner, as the XDG base directory rules require.
        std::filesystem::create_directories(root / "run");
        ::chmod((root / "run").c_str(), 0700);
        // The daemons started later inherit this environment, so it has to point into root before
        // start() runs.
        env_.set("HOME", root.string())
            .set("XDG_RUNTIME_DIR", (root / "run").string())
            .set("XDG_DATA_HOME", (root / "data").string())
            .set("XDG_CONFIG_HOME", (root / "config").string());
    }

    // The keyring daemon is a direct child, so it is signalled and then reaped before the bus it
    // talks over goes away.
    ~PrivateKeyring() {
        if (keyring_pid_ > 0) {
            ::kill(keyring_pid_, SIGTERM);
            ::waitpid(keyring_pid_, nullptr, 0);
        }
        // The bus put itself in the background with --fork and isn't our child, so there is
        // nothing to wait for.
        if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    }

    // Empty on success, else what went wrong.
    std::string start() {
        // The address comes on the first line and the process id on the second.
        const std::string bus =
            run_and_read("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>&1");
        std::istringstream lines(bus);
        std::string address, pid;
        std::getline(lines, address);
        std::getline(lines, pid);
        // rfind with position 0 tests for a prefix. An error message merged in by 2>&1 fails it
        // and is returned as the reason.
        if (address.rfind("unix:", 0) != 0 || pid.empty()) {
            return "couldn't start a private D-Bus session (dbus-daemon said: " + bus + ")";
        }
        // Recorded before any later step can fail, so the destructor stops the bus even when
        // start() returns an error.
        bus_pid_ = std::stoi(pid);
        // Both the keyring daemon and the dbus-send calls below find the private bus through this
        // variable, so it must be set before either runs.
        env_.set("DBUS_SESSION_BUS_ADDRESS", address);

        // The unlock password reaches the daemon on its standard input through this pipe.
        int password[2];
        if (::pipe(password) != 0) return "couldn't make a pipe";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, password[0], 0);
        // A copy of the write end left open in the child would keep its standard input from ever
        // reaching end of file.
        posix_spawn_file_actions_addclose(&actions, password[1]);
        const std::string log = (root_ / "keyring.log").string();
        // File actions run in the order they were added: standard output is opened on the log
        // first, and then standard error is pointed at the same place.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {"gnome-keyring-daemon", "--foreground", "--unlock",
                                         "--components=secrets"};
        // These pointers refer to the strings in args, which must stay unchanged until the spawn.
        // The null pointer ends the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawnp returns the error number itself instead of setting errno, so that value
        // goes to strerror below.
        const int spawned =
            ::posix_spawnp(&keyring_pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(password[0]);
        if (spawned != 0) {
            ::close(password[1]);
            // After a failed spawn the id has no defined value; zero keeps the destructor from
            // signalling some other process.
            keyring_pid_ = 0;
            return "couldn't start gnome-keyring-daemon: " + std::string(std::strerror(spawned));
        }
        // The password is sent without a newline, and closing the write end afterwards marks where
        // it ends.
        const std::string secret = "test-unlock";
        [[maybe_unused]] auto n = ::write(password[1], secret.data(), secret.size());
        ::close(password[1]);

        // A running daemon may not have claimed its name yet, so the bus is asked about every 50
        // ms for up to 15 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string owner = run_and_read(
                "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                "string:org.freedesktop.secrets 2>&1");
            if (owner.find("boolean true") != std::string::npos) return {};
            // An early exit is noticed at once instead of at the deadline. This call also reaps
            // the child, so the id is cleared to keep the destructor from using it again.
            if (::waitpid(keyring_pid_, nullptr, WNOHANG) == keyring_pid_) {
                keyring_pid_ = 0;
                return "gnome-keyring-daemon ended at start: " + file_text(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "gnome-keyring-daemon never served secrets on the bus: " + file_text(log);
    }

private:
    std::filesystem::path root_;
    testing_support::ScopedEnv env_;
    // For both ids, zero means there is nothing to stop.
    pid_t bus_pid_ = 0;
    pid_t keyring_pid_ = 0;
};

// Walks one item through its whole life while a second item under the same service shows that
// replacing and removing touch just the named one.
TEST(SecretServiceKeychain, StoresReadsReplacesAndDeletesAnItem) {
    // Declared before the keyring and so destroyed after it: the daemons are stopped first.
    testing_support::TempDir dir;
    PrivateKeyring keyring(dir.path());
    const std::string problem = keyring.start();
    ASSERT_EQ(problem, "") << "the real Secret Service is needed for this test";

    // Created after start() succeeded, when the environment already names the private bus.
    auto keychain = platform::system_keychain();
    const char* service = "ai.example.keychain-test";
    EXPECT_EQ(keychain->read(service, "login").status, Keychain::Status::NotFound);

    auto stored = keychain->write(service, "login", R"([{"token":"first"}])");
    ASSERT_TRUE(stored.ok()) << stored.error;
    auto read = keychain->read(service, "login");
    EXPECT_EQ(read.status, Keychain::Status::Ok) << read.error;
    EXPECT_EQ(read.secret, R"([{"token":"first"}])");

    // The new value holds a character outside ASCII, so the bytes must survive storage and reading
    // unchanged.
    ASSERT_TRUE(keychain->write(service, "login", "second ✓").ok());
    ASSERT_TRUE(keychain->write(service, "other", "beside").ok());
    EXPECT_EQ(keychain->read(service, "login").secret, "second ✓") << "replaced, not added";
    EXPECT_EQ(keychain->read(service, "other").secret, "beside");

    EXPECT_TRUE(keychain->remove(service, "login").ok());
    EXPECT_EQ(keychain->read(service, "login").status, Keychain::Status::NotFound);
    EXPECT_TRUE(keychain->remove(service, "login").ok()) << "removing a missing item is done";
    EXPECT_EQ(keychain->read(service, "other").secret, "beside");
}

// The bus address names a socket that doesn't exist. Reading, writing and removing must each
// report Failed with a message, which keeps an unreachable service distinct from a missing item.
TEST(SecretServiceKeychain, NoServiceOnTheBusIsAnAnswer) {
    testing_support::TempDir dir;
    testing_support::ScopedEnv env;
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").string())
        .unset("DISPLAY");
    auto keychain = platform::system_keychain();
    for (const auto& answer : {keychain->read("ai.example.keychain-test", "login"),
                               keychain->write("ai.example.keychain-test", "login", "s3cr3t-value"),
                               keychain->remove("ai.example.keychain-test", "login")}) {
        EXPECT_EQ(answer.status, Keychain::Status::Failed);
        EXPECT_FALSE(answer.error.empty());
        // Looks for just the first part of the written secret, so a message quoting a shortened
        // form of it is caught as well.
        EXPECT_EQ(answer.error.find("s3cr3t"), std::string::npos) << answer.error;
    }
}

}  // namespace
