#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform::files {

// The user's home folder: $HOME, or nothing when it is unset or empty.
std::optional<std::filesystem::path> home();

// Where a program keeps its settings and other small files of its own; the place that is
// "Library/Application Support" under the home folder on macOS. On Linux: $XDG_CONFIG_HOME when
// it is an absolute path, else ".config" under the home folder; nothing without either.
// Callers add their own sub-path, e.g. application_support() / "Velmora" / "desktop.json".
std::optional<std::filesystem::path> application_support();

// Where a program keeps what it can fetch again; "Library/Caches" under the home folder on
// macOS. On Linux: $XDG_CACHE_HOME when it is an absolute path, else ".cache" under the home
// folder; nothing without either. Callers add their own sub-path, e.g. "VelmoraDesktop".
std::optional<std::filesystem::path> caches();

// Reads a whole file. A missing file is the error std::errc::no_such_file_or_directory.
std::error_code read_file(const std::filesystem::path& path, std::string& bytes);

// Replaces `target` by a file holding `bytes` so that a reader sees the old or the new content,
// never a part: the bytes go to `temp` (created or truncated; it must lie in the same folder),
// are flushed to the disk, then `temp` is renamed over `target`. The first failure stops the
// sequence and is returned; a temporary file left by a failed rename stays.
std::error_code write_atomically(const std::filesystem::path& target, std::string_view bytes,
                                 const std::filesystem::path& temp);
// The same with the temporary file named after the target with ".tmp" added.
std::error_code write_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace platform::files
