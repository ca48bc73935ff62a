/*
 * Runs real shell commands through platform::process::run and compares how each ended, its status
 * and its captured output. shell() builds the Command shared by nearly all cases, with a fixed
 * two-variable environment and a time limit. The timeout test also follows the process id of a
 * grandchild through a note file and /proc, to see that stopping the tool stops what it started.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "support/temp_dir.h"

using platform::process::Command;
using platform::process::Ran;

namespace {

Command shell(const std::string& script,
              std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return Command{"/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}, {"ONLY", "this"}}, limit};
}

}  // namespace

TEST(Process, HowAToolEnds) {
    struct Case {
        const char* name;
        Command command;
        Ran::End end;
        int status;
        std::string output;
    };
    // The first output holds a NUL byte, so its expected string is built with an explicit length
    // of 3; a bare literal would end after "a".
    const Case cases[] = {
        {"exit 0", shell("printf 'a\\0b'"), Ran::End::Exited, 0, std::string("a\0b", 3)},
        {"exit 3", shell("echo partial; exit 3"), Ran::End::Exited, 3, "partial\n"},
        {"signal", shell("kill -TERM $$"), Ran::End::Signalled, 15, ""},
        {"missing", Command{"/nonexistent/tool", {}, {}}, Ran::End::NotStarted, 0, ""},
        {"standard input", shell("cat; readlink /proc/$$/fd/0 /proc/$$/fd/2"), Ran::End::Exited, 0,
         "/dev/null\n/dev/null\n"},
    };
    for (const auto& c : cases) {
        const Ran ran = platform::process::run(c.command);
        EXPECT_EQ(ran.end, c.end) << c.name;
        EXPECT_EQ(ran.status, c.status) << c.name;
        EXPECT_EQ(ran.output, c.output) << c.name;
        EXPECT_EQ(ran.succeeded(), c.end == Ran::End::Exited && c.status == 0) << c.name;
    }
}

TEST(Process, OnlyTheGivenEnvironment) {
    // The kernel separates the entries of environ with NUL bytes, so tr turns them into lines that
    // can be compared.
    const Ran ran = platform::process::run(shell("tr '\\0' '\\n' < /proc/$$/environ"));
    EXPECT_EQ(ran.output, "PATH=/usr/bin:/bin\nONLY=this\n");
}

TEST(Process, AToolPastItsTimeLimitIsKilledWithWhatItStarted) {
    testing_support::TempDir dir;
    const std::string note = (dir.path() / "child").string();
    // The tool starts a child that keeps the output open, then waits for it.
    const Ran ran = platform::process::run(shell(
        "echo started; sleep 30 & echo $! > '" + note + "'; wait", std::chrono::milliseconds(300)));
    EXPECT_EQ(ran.end, Ran::End::TimedOut);
    // Although "started" was echoed before the limit, a timed-out run hands back no partial
    // output.
    EXPECT_EQ(ran.output, "");
    EXPECT_FALSE(ran.succeeded());

    std::string pid;
    ASSERT_FALSE(platform::files::read_file(note, pid));
    bool gone = false;
    // Polls for at most 200 × 10 ms, about two seconds, because a killed process can linger
    // briefly.
    for (int i = 0; i < 200 && !gone; ++i) {
        // Ended, or ended and waiting for a parent to reap it.
        std::string stat;
        // std::stoi stops at the newline echo left after the number.
        platform::files::read_file("/proc/" + std::to_string(std::stoi(pid)) + "/stat", stat);
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}
