#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace update_test {

// One entry of a test archive.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool symbolic_link = false;
};

// The bytes of a ZIP archive holding these entries.
std::string make_zip(const std::vector<ZipEntry>& entries);

// An Info.plist naming the program at `version`; `skip` leaves one key out.
std::string info_plist(const std::string& version, const std::string& skip = "",
                       const std::string& short_version = "");
// A small file that starts like an executable of this machine.
std::string executable_bytes(const std::string& marker);

// The entries of a bundle at `version` under "Velmora.app/", executable marked with `marker`.
std::vector<ZipEntry> bundle_entries(const std::string& version, const std::string& marker);

// Lays out an installed bundle at `bundle` (its folders made), at `version`.
void install_bundle(const std::filesystem::path& bundle, const std::string& version,
                    const std::string& marker);

std::string read_file(const std::filesystem::path& path);

}  // namespace update_test
