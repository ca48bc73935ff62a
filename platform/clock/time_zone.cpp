/*
 * Looks for a zone name in the TZ variable, then in the target of the localtime link, then in the
 * first line of the timezone file. The first source to yield a name that passes is_zone_name wins,
 * and an unusable one falls through to the next. The overload without arguments fills in the
 * environment and the default paths.
 */
#include "platform/clock/time_zone.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

// Checks the form only, not that such a zone exists. A TZ rule such as "CET-1CEST,M3.5.0" fails on
// its comma.
bool is_zone_name(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return false;
    if (name.find("..") != std::string::npos) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (!std::isalnum(c) && c != '/' && c != '_' && c != '-' && c != '+') return false;
    }
    return true;
}

// "/usr/share/zoneinfo/Europe/Paris" -> "Europe/Paris".
std::optional<std::string> after_zoneinfo(const std::string& path) {
    static constexpr std::string_view kMarker = "zoneinfo/";
    // The last marker counts, and what precedes it doesn't matter, so relative link targets work
    // too.
    const auto at = path.rfind(kMarker);
    if (at == std::string::npos) return std::nullopt;
    std::string name = path.substr(at + kMarker.size());
    // Some systems link into "zoneinfo/posix/..." or "zoneinfo/right/...".
    for (const std::string_view prefix : {"posix/", "right/"}) {
        if (name.starts_with(prefix)) name.erase(0, prefix.size());
    }
    if (!is_zone_name(name)) return std::nullopt;
    return name;
}

}  // namespace

std::optional<std::string> time_zone_name(const ZoneSources& sources) {
    if (sources.tz_variable && !sources.tz_variable->empty()) {
        std::string tz = *sources.tz_variable;
        // TZ may be written ":Europe/Paris". A lone ":" becomes empty here, which is_zone_name
        // refuses.
        if (tz.front() == ':') tz.erase(0, 1);
        if (is_zone_name(tz)) return tz;
        if (auto name = after_zoneinfo(tz)) return name;
    }
    std::error_code error;
    const auto target = std::filesystem::read_symlink(sources.localtime, error);
    if (!error) {
        if (auto name = after_zoneinfo(target.string())) return name;
    }
    std::ifstream file(sources.timezone_file);
    std::string line;
    if (file && std::getline(file, line)) {
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
            line.pop_back();
        if (is_zone_name(line)) return line;
    }
    return std::nullopt;
}

std::optional<std::string> time_zone_name() {
    ZoneSources sources;
    if (const char* tz = std::getenv("TZ")) sources.tz_variable = tz;
    return time_zone_name(sources);
}

}  // namespace platform
