/*
 * Runs a real HTTP server on a loopback port, so that client code can be tested over actual
 * connections. The constructor binds the port, starts the listening thread and waits until the
 * server runs. GET, POST, PUT and DELETE requests all go through dispatch, which records them and
 * then calls the handler set with on or answer, or replies 404. The routes and records are shared
 * by the server's workers and the test's thread, so mutex_ guards them.
 */
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

// A missing header and an empty one both give an empty string; has_header tells them apart.
std::string SeenRequest::header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer() {
    // Idle keep-alive connections each hold a worker: leave room for many.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_keep_alive_max_count(100000);
    server_.set_tcp_nodelay(true);
    server_.set_keep_alive_timeout(5);
    // The library gets one catch-all handler for each method. Routes are looked up per request
    // instead, so they can change while the server runs.
    const Handler all = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    server_.Get(".*", all);
    server_.Post(".*", all);
    server_.Put(".*", all);
    server_.Delete(".*", all);
    int listening = -1;
    server_.set_socket_options([&listening](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        // Kept for the listen call below, which needs the raw descriptor.
        listening = socket;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) ADD_FAILURE() << "couldn't bind a loopback port";
    // The library listens with a backlog of 5, which drops the connections of a burst of
    // parallel requests (they come back a second later); widen it.
    if (listening >= 0) ::listen(listening, SOMAXCONN);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
    // Stopping makes the listening thread return. It must be joined before the members go, because
    // dispatch uses the mutex, routes and records.
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard guard(mutex_);
    // Replaces an earlier handler for the same method and path.
    routes_[{method, path}] = std::move(handler);
}

void LoopbackServer::answer(const std::string& method, const std::string& path, int status,
                            std::string body, std::string retry_after) {
    // Captures copies, since the handler outlives this call and may answer many requests.
    on(method, path, [=](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        if (!retry_after.empty()) response.set_header("Retry-After", retry_after);
        response.set_content(body, "application/json");
    });
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response) {
    SeenRequest seen;
    seen.method = request.method;
    seen.path = request.path;
    // The query is cut from the raw target to keep its encoding: "/a?x=%20" gives "x=%20".
    const auto mark = request.target.find('?');
    if (mark != std::string::npos) seen.query = request.target.substr(mark + 1);
    seen.headers = request.headers;
    seen.body = request.body;
    seen.remote_port = request.remote_port;
    // Copied under the lock but called after its release, so a slow handler doesn't hold up other
    // requests, and a handler may itself call on or requests without a deadlock.
    Handler handler;
    {
        std::lock_guard guard(mutex_);
        seen_.push_back(seen);
        ports_.insert(request.remote_port);
        const auto it = routes_.find({request.method, request.path});
        if (it != routes_.end()) handler = it->second;
    }
    if (handler) {
        handler(request, response);
    } else {
        response.status = 404;
    }
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard guard(mutex_);
    return seen_;
}

SeenRequest LoopbackServer::last() const {
    std::lock_guard guard(mutex_);
    // Fails the test but still returns an empty request, so the caller carries on.
    if (seen_.empty()) {
        ADD_FAILURE() << "the server has seen no request";
        return {};
    }
    return seen_.back();
}

std::size_t LoopbackServer::connections() const {
    std::lock_guard guard(mutex_);
    // Counts distinct client ports, so a connection shows up with its first request and later
    // requests on it add nothing.
    return ports_.size();
}

void LoopbackServer::forget_requests() {
    std::lock_guard guard(mutex_);
    seen_.clear();
    ports_.clear();
}

int closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname then reads back. The result
    // stays 0 when either call fails.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);  // bound but never listening, then released: connecting is refused
    return port;
}

}  // namespace testing_support
