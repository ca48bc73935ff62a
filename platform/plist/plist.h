#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform::plist {

// The text values of a property list file's top-level dictionary (XML or binary), by key;
// values of other types are left out. Nothing, with the reason, when the file can't be read or
// holds no dictionary.
std::optional<std::map<std::string, std::string>> read_texts(const std::filesystem::path& file,
                                                             std::string& error);

}  // namespace platform::plist
