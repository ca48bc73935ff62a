#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

// A private PulseAudio sound server of its own, with nothing but its socket: PULSE_SERVER points
// the process at it for the life of the object. A microphone is a pipe source: whatever is
// written into its pipe is what the server records, sample for sample.
//
// Qt keeps one connection to the sound server per process, made at its first use: a process
// can use one server only, and the first test that records in it decides which (ctest runs
// each test in a process of its own).
class PulseServer {
public:
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server; empty on success, else what went wrong.
    std::string start();

    // Adds a microphone of that format ("s16le", "float32le", "s24le", ...), made the default
    // input; its module index, none when the server refused.
    std::optional<int> add_microphone(const std::string& format, int rate, int channels);
    // Takes a module away again, as pulling a microphone does.
    bool remove(int module);

    // Writes `bytes` into the microphone's pipe at the pace of `bytes_per_second`, on a thread
    // of its own; `fed()` tells when all of it went in.
    void play(std::vector<std::uint8_t> bytes, std::size_t bytes_per_second);
    bool fed() const { return fed_; }

    // Runs pactl against the server; its output, none when it failed.
    std::optional<std::string> pactl(const std::vector<std::string>& args) const;

private:
    std::string start_once();
    void stop_playing();

    TempDir root_;
    ScopedEnv env_;
    pid_t pid_ = 0;
    std::filesystem::path socket_;
    std::filesystem::path pipe_;
    int writer_ = -1;  // the microphone pipe's writing end
    std::thread player_;
    std::atomic<bool> fed_ = false;
    std::atomic<bool> quit_ = false;
};

}  // namespace testing_support
