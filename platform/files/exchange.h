#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform::files {

// An exclusive advisory lock on a folder, held while the object lives.
class FolderLock {
public:
    // Takes the lock without waiting: another holder is a failure with the system's words.
    static std::optional<FolderLock> try_take(const std::filesystem::path& folder,
                                              std::string& error);
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// Exchanges two paths in one step: each afterwards names what the other named. Both must exist
// on the same filesystem (else std::errc::cross_device_link); a failure changes nothing.
std::error_code exchange(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace platform::files
