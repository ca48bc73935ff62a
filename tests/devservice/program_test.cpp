// The program itself: started as `./dev run` starts it, it prints its URL first and stops on
// SIGTERM.
#include "harness.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace devservice_test {
namespace {

TEST(DevServiceProgram, PrintsItsUrlFirstAndServesUntilStopped) {
    const std::string program = VELMORA_BINARY_DIR "/tools/dev-service/velmora-dev-service";
    // In each pair, index 0 is the end to read from and index 1 the end to write to.
    int out[2], err[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        execl(program.c_str(), program.c_str(), "--port", "0", "--key", "program-key",
              "--time-scale", "0.01", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process, which would otherwise run or print twice.
        _exit(127);
    }
    // The parent must drop its write ends: while one stays open, the reads below never see the end
    // of the stream, even after the program has exited.
    close(out[1]);
    close(err[1]);
    FILE* stdout_of = fdopen(out[0], "r");
    char line[256] = {};
    // Waits for the program's first line, or gives null if it exits without printing one.
    const bool printed = fgets(line, sizeof line, stdout_of) != nullptr;
    const std::string url = std::string(line).substr(0, std::string(line).find('\n'));

    if (printed) {
        EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
        httplib::Client client(url);
        auto session =
            client.Get("/xrpc/ai.velmora.session.get", {{"Authorization", "Bearer program-key"}});
        ASSERT_TRUE(session);
        EXPECT_EQ(session->status, 200);
    } else {
        ADD_FAILURE() << "no URL on standard output";
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // True only if the program ended by itself: a process killed by the unhandled signal would not
    // count as exited.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string log;
    char buffer[512];
    ssize_t n;
    // The program is gone by now, so this drains what is left in the pipe and stops at its end.
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        log.append(buffer, static_cast<size_t>(n));
    EXPECT_NE(log.find("GET /xrpc/ai.velmora.session.get 200"), std::string::npos) << log;
    EXPECT_EQ(log.find("program-key"), std::string::npos) << log;
    fclose(stdout_of);
    close(err[0]);
}

}  // namespace
}  // namespace devservice_test
