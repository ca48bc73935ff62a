#pragma once

// Private to platform/http: the proxy a request goes through, from the usual environment
// variables.

#include "platform/http/url.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http::detail {

struct Proxy {
    std::string host;  // lower case; an IPv6 address without its brackets
    std::uint16_t port = 80;
    // "Basic ..." when the proxy's URL carried credentials, else empty.
    std::string authorization;

    // host:port, which with the origin keys a kept connection.
    std::string key() const;
};

// A proxy, or why the one configured can't be used; neither: connect directly.
struct ProxyChoice {
    std::optional<Proxy> proxy;
    std::string error;
};

class Proxies {
public:
    Proxies() = default;
    // `get` reads a variable, null when unset.
    explicit Proxies(const std::function<const char*(const char*)>& get);
    // From this process's environment.
    static Proxies from_environment();

    ProxyChoice for_url(const Url& url) const;

private:
    ProxyChoice http_;
    ProxyChoice https_;
    std::string no_proxy_;
};

// A proxy's URL, http://[user:pass@]host[:port] or the same without the scheme. Errors never
// repeat the URL, which may hold a password.
ProxyChoice parse_proxy(std::string_view text);

// Whether `host` is to be reached directly given a no_proxy list: loopback always is.
bool bypasses_proxy(std::string_view no_proxy, std::string_view host);

}  // namespace platform::http::detail
