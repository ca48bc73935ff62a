#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace releases {

// Everything the self-update knows of one operating system: what its releases are called, how
// its installed copy is laid out and checked. The running program uses the row of the system it
// was built for (`target()`); the bundle's folder layout is the same on every system.
struct Target {
    std::string_view os;            // `target.os` of a download, the update notice's "platform"
    std::string_view architecture;  // the one `target.architectures` entry
    std::string_view archive_suffix;
    std::string_view download_detail;  // the offer's detail with automatic updates off
    std::string_view no_download;
    std::string_view ambiguous;
    std::string_view wrong_executable;
    // How many leading bytes of the executable are checked, and the check itself.
    std::size_t executable_head;
    bool (*executable_fits)(std::span<const std::uint8_t> head);
    // The two install folders: one under the home folder, one absolute.
    std::string_view home_install_folder;
    std::string_view system_install_folder;
    // The Info.plist entry naming the lowest system version, where the system has one.
    std::optional<std::string_view> minimum_system_key;
    std::string_view minimum_system_version;
    // The archive entry holding the bundle's code seal, where the system seals code.
    std::optional<std::string_view> seal_entry;
    // The program that verifies a bundle's seal; none where code is not sealed.
    std::optional<std::string_view> seal_verifier;
};

const Target& macos();
const Target& linux_target();
// The row of the system this program was built for.
const Target& target();

}  // namespace releases
