/*
 * Finds the user's base folders from environment variables, and reads and replaces whole files
 * with plain POSIX calls. Failures come back as error codes made from errno, which is read before
 * any clean-up call can change it. Replacing a file depends on its order: write, flush, close,
 * then rename.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace platform::files {

namespace {

std::optional<std::filesystem::path> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

// An XDG base folder: the variable when it holds an absolute path, else `fallback` under home.
std::optional<std::filesystem::path> base_folder(const char* name, const char* fallback) {
    // A relative path counts as unset, since its meaning would change with the working directory.
    if (auto given = variable(name); given && given->is_absolute()) return given;
    if (auto folder = home()) return *folder / fallback;
    return std::nullopt;
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<std::filesystem::path> home() { return variable("HOME"); }

std::optional<std::filesystem::path> application_support() {
    return base_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> caches() { return base_folder("XDG_CACHE_HOME", ".cache"); }

std::error_code read_file(const std::filesystem::path& path, std::string& bytes) {
    // After a failed read, bytes holds whatever was read up to then, not the earlier content.
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return last_error();
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the call before any data came; the same read is tried again.
            if (errno == EINTR) continue;
            const auto error = last_error();
            ::close(fd);
            return error;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return {};
}

std::error_code write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                 const std::filesystem::path& temp) {
    // 0666 is narrowed by the process's umask when the file is created.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return last_error();
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take only part of the bytes, so each turn continues from what is already
        // written.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto error = last_error();
            ::close(fd);
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    // The flush comes before the rename; otherwise a crash could leave the target's name on a file
    // whose content never reached the disk.
    if (::fsync(fd) != 0) {
        const auto error = last_error();
        ::close(fd);
        return error;
    }
    // Some filesystems report a failed write only at close, so this still stops the rename.
    if (::close(fd) != 0) return last_error();
    if (::rename(temp.c_str(), target.c_str()) != 0) return last_error();
    return {};
}

std::error_code write_atomically(const std::filesystem::path& target, std::string_view bytes) {
    std::filesystem::path temp = target;
    // += extends the file name itself: "a.json" becomes "a.json.tmp" in the same folder, where /
    // would make a path below it.
    temp += ".tmp";
    return write_atomically(target, bytes, temp);
}

}  // namespace platform::files
