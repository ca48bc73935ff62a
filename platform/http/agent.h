#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform::http {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// How an agent connects. Every other setting of the HTTP library stays at its default, TLS peer
// and host verification included.
struct Settings {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    // One whole request, from connecting to the end of the answer.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::size_t max_idle = 32;
    std::size_t max_idle_per_host = 12;
    std::string user_agent;
};

enum class Method { Get, Post };

struct Request {
    Method method = Method::Get;
    std::string url;
    // Appended to the URL in this order, each key and value percent-encoded.
    Pairs query;
    Pairs headers;
    // Sent as the body with its content type; POST only.
    std::string body;
    std::string content_type = "application/json";
    bool follow_redirects = true;
    // When set, a body that grows beyond this many bytes ends the request as a transport
    // failure: no more of it is read.
    std::optional<std::size_t> max_body;
};

struct Response {
    std::uint16_t status = 0;
    // Names in lower case, in the order the last answer gave them.
    Pairs headers;
    std::string body;

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

// A request that did not end with a whole answer.
struct TransportError {
    // The HTTP library's own words.
    std::string text;
    // The status line of the final answer had arrived before the failure (for example a time-out
    // while the body was read).
    std::optional<std::uint16_t> status;
    // The request's `max_body` stopped the reading, and the headers that had come with the
    // answer's status line by then, so a caller can tell an announced length from a long body.
    bool over_max_body = false;
    Pairs headers;
};

using Reply = std::variant<Response, TransportError>;

// A blocking HTTP agent. Copies share one pool of connections and can be used from many threads
// at once; each request borrows a connection of its own for its duration.
class Agent {
public:
    // Reads the proxy variables (http_proxy, https_proxy, all_proxy, no_proxy) of the
    // environment once, here.
    explicit Agent(Settings settings);

    // Blocks until the whole answer is read or the request fails. Any status is a Response.
    Reply perform(const Request& request) const;

    const Settings& settings() const;
    // Connections kept open between requests, for all hosts.
    std::size_t idle_connections() const;

    class Pool;

private:
    std::shared_ptr<Pool> pool_;
};

// The URL with the query pairs appended in order, each part percent-encoded.
std::string with_query(std::string_view url, const Pairs& query);

}  // namespace platform::http
