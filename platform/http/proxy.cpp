/*
 * Works out which proxy, if any, a URL is fetched through. Building a Proxies from a getter reads
 * the variables once, parses the proxy for http and the one for https, and keeps the no_proxy
 * text. for_url then checks that text against the host and returns a copy of the stored choice. A
 * setting that can't be parsed is kept as an error in its choice, so it surfaces only for URLs
 * that would have used it.
 */
#include "platform/http/proxy.h"

#include "platform/crypto/base64.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace platform::http::detail {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands: "50%" stays "50%", while
        // "%40" gives 4 * 16 + 0 = 64, an "@".
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool is_loopback(std::string_view host) {
    if (host == "localhost") return true;
    const std::string text(host);
    in_addr address{};
    in6_addr address6{};
    return (::inet_pton(AF_INET, text.c_str(), &address) == 1 &&
            (ntohl(address.s_addr) >> 24) == 127) ||
           (::inet_pton(AF_INET6, text.c_str(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6));
}

const char* first_set(const std::function<const char*(const char*)>& get,
                      std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = get(name);
        // An empty variable counts as unset, so an empty https_proxy gives way to HTTPS_PROXY and
        // then to all_proxy.
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

std::string Proxy::key() const {
    // The brackets keep the address's colons apart from the port's: ::1 with port 3128 gives
    // [::1]:3128.
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
           std::to_string(port);
}

Proxies::Proxies(const std::function<const char*(const char*)>& get) {
    const char* all = first_set(get, {"all_proxy", "ALL_PROXY"});
    // Only the lower-case name for http: a CGI program gets HTTP_PROXY from a request's header.
    const char* http = first_set(get, {"http_proxy"});
    const char* https = first_set(get, {"https_proxy", "HTTPS_PROXY"});
    if (!http) http = all;
    if (!https) https = all;
    if (http) http_ = parse_proxy(http);
    if (https) https_ = parse_proxy(https);
    if (const char* none = first_set(get, {"no_proxy", "NO_PROXY"})) no_proxy_ = none;
}

Proxies Proxies::from_environment() {
    return Proxies([](const char* name) -> const char* { return std::getenv(name); });
}

ProxyChoice Proxies::for_url(const Url& url) const {
    if (bypasses_proxy(no_proxy_, url.host)) return {};
    return url.tls() ? https_ : http_;
}

ProxyChoice parse_proxy(std::string_view text) {
    ProxyChoice choice;
    text = trim(text);
    if (const auto colon = text.find("://"); colon != std::string_view::npos) {
        const std::string scheme = ascii_lower(text.substr(0, colon));
        if (scheme != "http") {
            choice.error = "proxies of the kind \"" + scheme + "\" are not supported";
            return choice;
        }
        text.remove_prefix(colon + 3);
    }
    // Path, query and fragment go first, so an "@" in them can't be taken for the end of the
    // credentials.
    text = text.substr(0, text.find_first_of("/?#"));
    Proxy proxy;
    // The last "@" ends the credentials and the first ":" in them ends the user name, so
    // u:a:b@c@host has the password a:b@c. Decoding comes after both splits, so an escaped
    // separator can't move them. Without a colon the password is empty and the pair is "u:".
    if (const auto at = text.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = text.substr(0, at);
        const auto colon = credentials.find(':');
        const std::string pair =
            percent_decoded(credentials.substr(0, colon)) + ":" +
            (colon == std::string_view::npos ? "" : percent_decoded(credentials.substr(colon + 1)));
        proxy.authorization =
            "Basic " + platform::base64_encode(std::span(
                           reinterpret_cast<const std::uint8_t*>(pair.data()), pair.size()));
        text.remove_prefix(at + 1);
    }
    HostPort split;
    if (split_authority(text, split) != AuthorityFault::None) {
        choice.error = "the proxy's address is malformed";
        return choice;
    }
    proxy.host = std::move(split.host);
    if (split.port) proxy.port = *split.port;
    choice.proxy = std::move(proxy);
    return choice;
}

bool bypasses_proxy(std::string_view no_proxy, std::string_view host) {
    // The dev service and local tools are never reached through a proxy.
    if (is_loopback(host)) return true;
    const std::string name = ascii_lower(host);
    while (!no_proxy.empty()) {
        // Without a comma, find gives npos and the clamp makes the entry the whole rest. The
        // second clamp keeps remove_prefix within the text, and the list is then empty, which ends
        // the loop.
        const std::size_t comma = std::min(no_proxy.find(','), no_proxy.size());
        std::string entry = ascii_lower(trim(no_proxy.substr(0, comma)));
        no_proxy.remove_prefix(std::min(comma + 1, no_proxy.size()));
        if (entry == "*") return true;
        if (entry.starts_with('[') && entry.ends_with(']'))
            entry = entry.substr(1, entry.size() - 2);
        if (entry.starts_with('.')) entry.erase(0, 1);
        if (entry.empty()) continue;
        if (name == entry) return true;
        // The character before the match must be a dot: for the entry example.com, api.example.com
        // has one at 15 - 11 - 1 = 3 and matches, while badexample.com has a "d" at 2 and doesn't.
        if (name.size() > entry.size() && name.ends_with(entry) &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace platform::http::detail
