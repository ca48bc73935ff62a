/*
 * Wraps two Linux calls: flock on an open folder, and renameat2 to swap two paths. A FolderLock
 * owns the descriptor that carries the lock, and -1 marks one that owns nothing.
 */
#include "platform/files/exchange.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::files {

std::optional<FolderLock> FolderLock::try_take(const std::filesystem::path& folder,
                                               std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close, which may overwrite it.
        error = std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    return FolderLock(fd);
}

// The source must give up the descriptor, or its destructor would close it and end the lock.
FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
}

std::error_code exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Without RENAME_EXCHANGE the call would replace b instead of swapping.
    if (::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        return {errno, std::generic_category()};
    return {};
}

}  // namespace platform::files
