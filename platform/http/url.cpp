/*
 * Splits absolute http and https URLs into scheme, host, port and request target, and resolves
 * references against a base URL. parse_url cuts the text up, has split_authority check host and
 * port, and passes the target through clean_target and then normal_target. resolve sends a
 * reference with a scheme or a leading "//" back through parse_url; otherwise it changes at most
 * the target of a copy of the base. split_authority also serves the parsing of a proxy's address,
 * so it reports the kind of fault and leaves the wording to its caller.
 */
#include "platform/http/url.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace platform::http::detail {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    // The cast matters: tolower is undefined for a negative char other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// True when a ":" comes before any character a scheme can't hold. "a/b:c" stops at the "/" and
// counts as relative, while "localhost:80" passes and is then refused by parse_url for want of
// "://".
bool has_scheme(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (const char c : text) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Bytes beyond ASCII are sent percent-encoded; blanks and control characters are refused.
bool clean_target(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A space or line break would end the target early in the request line. On false, `out`
        // may already hold part of the text, so callers must drop it.
        if (c <= 0x20 || c == 0x7f) return false;
        if (c >= 0x80) {
            // One byte at a time: a UTF-8 "é", bytes C3 A9, becomes %C3%A9.
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return true;
}

// "." and ".." segments taken out of a path that starts with "/".
std::string without_dot_segments(std::string_view path) {
    std::vector<std::string_view> kept;
    std::size_t at = 1;
    bool directory = false;
    // The <= lets a trailing slash yield one last empty segment, so "/a/" keeps its slash: after
    // "a", `at` is 3, the size of the path.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        directory = segment == "." || segment == "..";
        if (segment == "..") {
            // A ".." at the root has nothing to remove and is dropped, so "/../a" becomes "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        at = end + 1;
    }
    std::string out;
    for (const auto segment : kept) {
        out.push_back('/');
        out.append(segment);
    }
    // A path that ends in a dot segment names a folder: "/a/b/.." leaves "a" and becomes "/a/".
    // With nothing left the result is "/", never empty.
    if (out.empty() || directory) out.push_back('/');
    return out;
}

// The target with its dot segments resolved, the query kept as it is.
std::string normal_target(std::string_view target) {
    // Split first so that dots in the query are left alone: "/a/../b?x=/../y" becomes
    // "/b?x=/../y".
    const std::size_t query = target.find('?');
    std::string out = without_dot_segments(target.substr(0, query));
    if (query != std::string_view::npos) out.append(target.substr(query));
    return out;
}

}  // namespace

// The port is written even when it is the default, so URLs with and without ":443" give one
// string. An IPv6 host gets no brackets, so the result is for comparing, not for parsing again.
std::string Url::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

std::string Url::authority() const {
    std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // The default port is left out: https to ::1 gives [::1] on 443 and [::1]:8443 on 8443.
    if (port != (tls() ? 443 : 80)) out += ":" + std::to_string(port);
    return out;
}

// `out` is to be used only on None: the host may already be filled in when a fault is returned.
AuthorityFault split_authority(std::string_view authority, HostPort& out) {
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return AuthorityFault::Shape;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return AuthorityFault::Shape;
        out.host = ascii_lower(authority.substr(1, close - 1));
        if (!after.empty()) port = after.substr(1);
    } else {
        // The first colon splits, so an IPv6 address needs its brackets: a bare ::1 has an empty
        // host, and fe80::1 leaves ":1" as a malformed port.
        const auto sep = authority.find(':');
        out.host = ascii_lower(authority.substr(0, sep));
        if (sep != std::string_view::npos) port = authority.substr(sep + 1);
    }
    if (out.host.empty()) return AuthorityFault::Host;
    for (const char c : out.host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f || c == '/' || c == '\\' || c == '%' || c == '@')
            return AuthorityFault::Host;
    }
    out.port.reset();
    // "host:" with nothing after the colon counts as no port given.
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, failed] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The end check refuses "80a", and the range check refuses 0 and 65536. A number too large
        // for `value` comes back as an error from from_chars.
        if (failed != std::errc() || end != port.data() + port.size() || value == 0 ||
            value > 65535)
            return AuthorityFault::Port;
        out.port = static_cast<std::uint16_t>(value);
    }
    return AuthorityFault::None;
}

std::optional<Url> parse_url(std::string_view text, std::string& error) {
    if (const auto hash = text.find('#'); hash != std::string_view::npos)
        text = text.substr(0, hash);
    const auto colon = text.find("://");
    if (!has_scheme(text) || colon == std::string_view::npos) {
        error = "malformed URL";
        return std::nullopt;
    }
    Url url;
    url.scheme = ascii_lower(text.substr(0, colon));
    if (url.scheme != "http" && url.scheme != "https") {
        error = "unsupported protocol \"" + url.scheme + "\"";
        return std::nullopt;
    }
    std::string_view rest = text.substr(colon + 3);
    const std::size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    const std::string_view target = slash == std::string_view::npos ? "" : rest.substr(slash);
    // Checked ahead of split_authority, which would report the "@" as a malformed host or port. An
    // "@" in the path or query is allowed.
    if (authority.find('@') != std::string_view::npos) {
        error = "credentials in a URL are not sent";
        return std::nullopt;
    }
    HostPort split;
    switch (split_authority(authority, split)) {
        case AuthorityFault::None:
            break;
        case AuthorityFault::Shape:
            error = "malformed URL";
            return std::nullopt;
        case AuthorityFault::Host:
            error = "malformed host name in URL";
            return std::nullopt;
        case AuthorityFault::Port:
            error = "malformed port in URL";
            return std::nullopt;
    }
    url.host = std::move(split.host);
    url.port = split.port.value_or(url.tls() ? 443 : 80);
    std::string raw;
    if (!target.starts_with('/')) raw.push_back('/');
    if (!clean_target(target, raw)) {
        error = "malformed URL";
        return std::nullopt;
    }
    url.target = normal_target(raw);
    return url;
}

std::optional<Url> resolve(const Url& base, std::string_view reference, std::string& error) {
    if (has_scheme(reference)) return parse_url(reference, error);
    if (reference.starts_with("//"))
        return parse_url(base.scheme + ":" + std::string(reference), error);
    if (const auto hash = reference.find('#'); hash != std::string_view::npos)
        reference = reference.substr(0, hash);
    std::string raw;
    if (!clean_target(reference, raw)) {
        error = "malformed redirect location";
        return std::nullopt;
    }
    Url url = base;
    // The base's query goes first, or a "/" inside it could be taken for the last one of the path.
    const std::string_view base_path =
        std::string_view(base.target).substr(0, base.target.find('?'));
    if (raw.empty()) {
        // The same resource.
    } else if (raw.starts_with('/')) {
        url.target = normal_target(raw);
    } else if (raw.starts_with('?')) {
        // Only the query is replaced: "?p=2" on "/a/b?p=1" gives "/a/b?p=2".
        url.target = std::string(base_path) + raw;
    } else {
        // The reference replaces what follows the last "/" of the base: "../c" on "/a/b/d" is
        // joined as "/a/b/../c" and becomes "/a/c".
        url.target =
            normal_target(std::string(base_path.substr(0, base_path.rfind('/') + 1)) + raw);
    }
    return url;
}

}  // namespace platform::http::detail
