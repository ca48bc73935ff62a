/*
 * Checks ready and activate against real processes and windows on a private X display. The fixture
 * copies sleep to the place of Kiln's application under a temporary HOME and starts it there, then
 * starts /bin/sleep itself, so the two processes differ in program path. Targets built on their
 * pids are tried while the active window changes. HOME must be set before the application's path
 * is worked out.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fake_kiln.h"
#include "kiln/bridge.h"
#include "platform/files/files.h"
#include "support/x_desktop.h"

namespace fs = std::filesystem;
using kiln_mac::Target;
using namespace kiln_test;

extern char** environ;

namespace {

// A process that runs for a while from `program`.
class Running {
public:
    explicit Running(const fs::path& program) {
        const std::string path = program.string();
        const char* argv[] = {path.c_str(), "30", nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                          environ) != 0)
            pid_ = 0;
    }
    // The guard matters after a failed spawn: kill with pid 0 would signal the test's own process
    // group. Waiting after the kill reaps the child, so its pid names no process once this
    // returns.
    ~Running() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    int pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// Kiln's application (a copy of sleep at its place in a home folder of its own) and another
// program, each with a window on a private display.
class RunningKilnTest : public ::testing::Test {
protected:
    RunningKilnTest() {
        env.set("HOME", home.path().string()).unset("XDG_CONFIG_HOME");
        const fs::path app =
            *platform::files::application_support() / std::string(kiln_mac::companion().home_app);
        fs::create_directories(app.parent_path());
        fs::copy_file("/bin/sleep", app);
        fs::permissions(app, fs::perms::owner_all);
        kiln.emplace(app);
        stranger.emplace("/bin/sleep");
    }

    testing_support::TempDir home;
    testing_support::ScopedEnv env;
    // Declared after home, so both processes end before the folder object that holds Kiln's copy
    // is destroyed.
    std::optional<Running> kiln, stranger;
};

}  // namespace

TEST_F(RunningKilnTest, ReadyAndActivateWantKilnAndThisProgramInFront) {
    testing_support::XDesktop desk;
    if (!desk.ok()) GTEST_SKIP() << "no Xvfb";
    ASSERT_GT(kiln->pid(), 0);
    const auto ours = desk.window_of(::getpid());
    const auto theirs = desk.window_of(kiln->pid());
    const auto other = desk.window_of(stranger->pid());
    const Target target{kClient, kSessionId, kWindow, kiln->pid()};

    desk.set_active(ours);
    EXPECT_TRUE(target.ready());
    EXPECT_TRUE(target.activate());
    EXPECT_EQ(desk.activation_request(), theirs);

    // Another application in front, or none.
    for (std::uint32_t active : {theirs, other, 0u}) {
        desk.set_active(active);
        EXPECT_FALSE(target.ready()) << active;
        EXPECT_FALSE(target.activate()) << active;
    }
    // A refused activate must send no request, besides returning false.
    EXPECT_FALSE(desk.activation_request());

    // A process that is not Kiln's, and one that is gone.
    desk.set_active(ours);
    // The stranger is alive and has a window too, so its program is what rules it out.
    EXPECT_FALSE((Target{kClient, kSessionId, kWindow, stranger->pid()}.ready()));
    EXPECT_FALSE((Target{kClient, kSessionId, kWindow, stranger->pid()}.activate()));
    // Read first, since reset() leaves no object to ask for the pid.
    const int was = kiln->pid();
    kiln.reset();
    EXPECT_FALSE((Target{kClient, kSessionId, kWindow, was}.ready()));
    EXPECT_FALSE(desk.activation_request());
}

TEST_F(RunningKilnTest, NoDisplayNoFront) {
    env.unset("DISPLAY");
    EXPECT_FALSE((Target{kClient, kSessionId, kWindow, kiln->pid()}.ready()));
    EXPECT_FALSE((Target{kClient, kSessionId, kWindow, kiln->pid()}.activate()));
}
