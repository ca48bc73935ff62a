#include "platform/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {

void log_problem(std::string_view fixed_text, std::string_view error) {
    // One write per line so lines from several threads never interleave.
    std::string line;
    line.reserve(fixed_text.size() + error.size() + 1);
    line.append(fixed_text).append(error).push_back('\n');
    static std::mutex lock;
    std::lock_guard guard(lock);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
