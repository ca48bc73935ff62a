#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::process {

// A command-line tool to run: its own environment only, standard input and standard error on the
// null device, standard output collected.
struct Command {
    std::filesystem::path program;
    std::vector<std::string> arguments;                            // after the program's name
    std::vector<std::pair<std::string, std::string>> environment;  // the whole environment
    // After this long the tool and everything it started are killed.
    std::chrono::milliseconds time_limit{5000};
};

struct Ran {
    enum class End { Exited, Signalled, TimedOut, NotStarted };
    End end = End::NotStarted;
    int status = 0;      // the exit status, or the signal's number
    std::string output;  // all of standard output
    bool succeeded() const { return end == End::Exited && status == 0; }
};

// Runs the tool to its end, blocking the calling thread.
Ran run(const Command& command);

}  // namespace platform::process
