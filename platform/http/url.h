#pragma once

// Private to platform/http: the parts of an http or https URL a request needs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http::detail {

struct Url {
    std::string scheme;  // "http" or "https"
    std::string host;    // lower case; an IPv6 address without its brackets
    std::uint16_t port = 0;
    std::string target;  // the path and query, from "/"; no fragment

    bool tls() const { return scheme == "https"; }
    // scheme://host:port, the key under which a connection is kept for reuse.
    std::string origin() const;
    // The Host header's value: the port only when it isn't the scheme's own.
    std::string authority() const;
};

// `text` with A–Z made a–z; other bytes as they are (host names, schemes, header names).
std::string ascii_lower(std::string_view text);

// "host[:port]" or "[v6 address][:port]": the host in lower case without brackets, the port
// when one is given.
struct HostPort {
    std::string host;
    std::optional<std::uint16_t> port;
};
enum class AuthorityFault { None, Shape, Host, Port };
AuthorityFault split_authority(std::string_view authority, HostPort& out);

// An absolute http or https URL; nullopt with the reason in `error` otherwise.
std::optional<Url> parse_url(std::string_view text, std::string& error);

// A redirect's Location, absolute or relative to the URL that answered with it.
std::optional<Url> resolve(const Url& base, std::string_view reference, std::string& error);

}  // namespace platform::http::detail
