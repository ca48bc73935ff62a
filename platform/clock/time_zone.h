#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Where the system keeps its time zone.
struct ZoneSources {
    std::optional<std::string> tz_variable;
    std::filesystem::path localtime = "/etc/localtime";
    std::filesystem::path timezone_file = "/etc/timezone";
};

// The system's IANA time-zone name ("Europe/Paris"), read anew on every call; none when the
// system gives no usable name.
std::optional<std::string> time_zone_name();
std::optional<std::string> time_zone_name(const ZoneSources& sources);

}  // namespace platform
