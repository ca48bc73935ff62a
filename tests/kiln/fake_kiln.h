#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/json.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kiln_test {

inline constexpr const char* kSession = "velmora-0123456789ab";
inline constexpr const char* kJob = "job_00aa11bb22";
inline constexpr const char* kClient = "client:6f1c2b9e-3a4d-4c8e-9b7a-1d2e3f4a5b6c";
inline constexpr const char* kSessionId = "session:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
inline constexpr const char* kWindow = "window:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1";

inline void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// An inspection of kSession in which kJob's window is the active one.
inline api::Json inspection(const std::string& pid_window = kWindow) {
    return api::Json{{"label", kSession},
                     {"session_id", kSessionId},
                     {"active_window_id", kWindow},
                     {"windows", api::Json::array({{{"label", "other"}, {"window_id", "window:x"}},
                                                   {{"label", kJob}, {"window_id", pid_window}}})}};
}

// A listing with one connected Kiln client of process `pid` among others that don't match.
inline api::Json client(const api::Json& pid, const char* client_id = kClient) {
    return api::Json{{"client_id", client_id},
                     {"info", {{"platform", "linux"}, {"kind", "app"}, {"name", "Kiln"}}},
                     {"principal", {{"kind", "peer"}, {"transport", "unix"}, {"pid", pid}}},
                     {"connection_state", "connected"}};
}
inline api::Json listing(const api::Json& pid = 4242) {
    api::Json cli = client(7, "client:00000000-0000-4000-8000-000000000000");
    cli["info"]["kind"] = "cli";
    return api::Json{{"clients", api::Json::array({cli, client(pid)})}};
}

// The stand-in for Kiln's command-line tool: a shell script at a chosen place that answers the
// session inspection, the client listing and the select command from files the test writes,
// and notes each call's arguments, environment, standard input and standard error.
class FakeTool {
public:
    explicit FakeTool(std::filesystem::path folder) : folder_(std::move(folder)) {
        answer("session", inspection().dump());
        answer("client", listing().dump());
        answer("-C", "");
    }

    // Writes the script at `path`, mode 0755.
    void install(const std::filesystem::path& path) const {
        const std::string d = folder_.string();
        write(path,
              "#!/bin/sh\n"
              "d='" +
                  d +
                  "'\n"
                  "{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> \"$d/calls\"\n"
                  "tr '\\0' '\\n' < /proc/$$/environ > \"$d/env\"\n"
                  "readlink /proc/$$/fd/0 > \"$d/stdin\"; readlink /proc/$$/fd/2 > \"$d/stderr\"\n"
                  "if [ -e \"$d/hang\" ]; then sleep 60 & echo $! > \"$d/sleeper\"; wait; fi\n"
                  "cat \"$d/$3.out\"\n"
                  "exit $(cat \"$d/$3.status\")\n");
        ::chmod(path.c_str(), 0755);
    }

    // What the command named by its first argument prints, and its exit status.
    void answer(const std::string& command, const std::string& output, int status = 0) const {
        write(folder_ / (command + ".out"), output);
        write(folder_ / (command + ".status"), std::to_string(status));
    }
    void hang() const { write(folder_ / "hang", ""); }

    // Each call's arguments, "[a][b]…".
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        std::istringstream in(slurp(folder_ / "calls"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string file(const char* name) const { return slurp(folder_ / name); }

private:
    std::filesystem::path folder_;
};

}  // namespace kiln_test
