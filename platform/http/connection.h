#pragma once

// Private to platform/http: one TCP connection, plain or TLS, every wait on it bounded by a
// deadline.

#include "platform/http/proxy.h"
#include "platform/http/url.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

using SSL = struct ssl_st;

namespace platform::http::detail {

using Clock = std::chrono::steady_clock;

struct Tls;

enum class Io { Done, Closed, TimedOut, Failed };

class Connection {
public:
    // Resolves the host, connects and, for https, verifies the peer, all by `ready_by`. Null on
    // failure, with the reason in `error` (`timed_out` when the time ran out). Through `proxy`
    // when given: https then tunnels through it, the peer verified as the origin all the same.
    static std::unique_ptr<Connection> open(const Url& url, const Proxy* proxy,
                                            Clock::time_point ready_by, bool& timed_out,
                                            std::string& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Io write(std::string_view data, Clock::time_point deadline, std::string& error);
    // Some bytes, at most `size`, into `into`; their number in `got`.
    Io read(char* into, std::size_t size, std::size_t& got, Clock::time_point deadline,
            std::string& error);
    // Nothing has arrived since the last answer and the peer hasn't closed it: it can carry
    // another request.
    bool reusable();

private:
    Connection(int fd, SSL* ssl, const Tls* tls) : fd_(fd), ssl_(ssl), tls_(tls) {}
    Io tls_wait(int result, Clock::time_point deadline, std::string& error);
    bool tunnel(const Url& url, const Proxy& proxy, Clock::time_point ready_by, bool& timed_out,
                std::string& error);

    int fd_;
    SSL* ssl_;
    const Tls* tls_;
};

}  // namespace platform::http::detail
