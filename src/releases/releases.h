#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/json.h"
#include "api/result.h"
#include "platform/http/agent.h"

// The release records a publisher keeps on a record server, walked from the project to this
// system's one download, each link proven by its record URI and content identifier, the download
// signed with the release key. Nothing here keeps state or touches a file; every call blocks and
// belongs on the background executor.
namespace releases {

// The largest archive, 64 MiB.
inline constexpr std::uint64_t LIMIT = 0x4000000;
// The project's record key and name.
inline constexpr std::string_view NAME = "velmora-desktop";
// The version this program is.
inline constexpr std::string_view RUNNING = VELMORA_VERSION;

// A verified download, found newer than the running version.
struct Artifact {
    std::string version;  // e.g. "0.0.17"
    std::string url;      // where the archive is downloaded
    std::array<std::uint8_t, 32> sha256{};
    std::uint64_t size = 0;  // 1 to LIMIT

    // The archive, exactly `size` bytes whose SHA-256 digest is `sha256`.
    api::Result<std::string> download() const;

    bool operator==(const Artifact&) const = default;
};

// Three numbers, compared major first.
struct Version {
    std::uint16_t major = 0, minor = 0, patch = 0;
    auto operator<=>(const Version&) const = default;
};

// The settings of the two HTTP clients: 8 s to connect, 45 s a request, the running version as
// user agent. Redirects are not followed.
platform::http::Settings client_settings();

// GETs `request` with "Accept-Encoding: identity" and gives its body, refusing any answer but a
// 200 in identity encoding and any body (announced or read) longer than `limit` bytes.
api::Result<std::string> get(const platform::http::Agent& agent, platform::http::Request request,
                             std::uint64_t limit);

// "at://", the publisher, "/software.release.", the kind, "/" and the record key.
std::string record_uri(std::string_view kind, std::string_view rkey);

// Fetches one record of the publisher and proves it: its type, its URI and the content
// identifier of its DAG-CBOR form, and, when given, the strong reference expected to name it.
api::Result<api::Json> resolve(const platform::http::Agent& agent, std::string_view kind,
                               std::string_view rkey,
                               const std::optional<api::Json>& expected = std::nullopt);

// The CIDv1 text of a SHA-256 digest under `codec` (0x71 DAG-CBOR, 0x55 raw): "b" and the
// lower-case base32 of the binary form, 59 characters.
std::string cid(std::uint8_t codec, const std::array<std::uint8_t, 32>& digest);

// Three dot-separated parts of 1 to 4 ASCII digits, each written canonically.
api::Result<Version> version(std::string_view text);

// Two JSON values alike: object keys in any order, integers apart from floating-point numbers.
bool same_json(const api::Json& a, const api::Json& b);

// The newest signed release, when it is newer than `running`.
api::Result<std::optional<Artifact>> latest(std::string_view running);

// "Condition failed: " and the check; with the two compared values when both are short.
api::Failure condition(std::string_view check);
api::Failure condition(std::string_view check, std::string_view left, std::string_view right);
// The debug forms of the compared values: a number in decimal, a text in double quotes.
std::string shown(std::uint64_t number);
std::string shown_text(std::string_view text);
std::string shown(const api::Json& value);

}  // namespace releases
