#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// One request as the server saw it.
struct SeenRequest {
    std::string method;
    std::string path;
    // The query exactly as sent, without "?": keeps the order and the encoding of the pairs.
    std::string query;
    httplib::Headers headers;
    std::string body;
    int remote_port = 0;

    bool has_header(const std::string& name) const { return headers.count(name) > 0; }
    std::string header(const std::string& name) const;
};

// An HTTP server on 127.0.0.1 at a free port, running on its own threads for the life of the
// object. Routes can be set or changed at any time; a request without a route is answered 404
// with an empty body. Every request is recorded.
class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:PORT", without a trailing "/".
    std::string url() const;
    int port() const { return port_; }

    void on(const std::string& method, const std::string& path, Handler handler);
    // Shorthand: always answer this status and JSON body (and a retry-after, when given).
    void answer(const std::string& method, const std::string& path, int status, std::string body,
                std::string retry_after = "");

    std::vector<SeenRequest> requests() const;
    SeenRequest last() const;
    // Connections the server has accepted so far (told apart by the client's port).
    std::size_t connections() const;
    void forget_requests();

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<SeenRequest> seen_;
    std::set<int> ports_;
};

// A loopback port on which nothing listens.
int closed_port();

}  // namespace testing_support
