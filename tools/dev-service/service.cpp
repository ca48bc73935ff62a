/*
 * Serves the development service over HTTP on the loopback address. A request first passes the
 * pre-routing handler, which may delay it or answer it with a fault; an API call is then matched
 * to an account by its bearer token and answered from that account's World. Sign-in, pictures,
 * releases and plain pages have routes of their own, and the "/dev/" routes let tests change the
 * behaviour while it runs. Handlers run on several worker threads, so they take a shared pointer
 * to a World, which a reset may replace at any moment. start has to bind the port before it loads
 * the worlds, because they are given the base URL.
 */
#include "service.h"

#include "embedded_devservice_fixture.h"
#include "xrpc.h"

#include <httplib.h>
#include <chrono>
#include <thread>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace devservice {
namespace {

constexpr size_t kWorkers = 64;  // idle kept-alive connections each hold a worker

void reply(httplib::Response& res, const Answer& answer) {
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    // Compact output. Invalid UTF-8 is written as the replacement character, where dump would
    // otherwise throw; text shortened by bytes can end in the middle of a character.
    res.set_content(answer.body.dump(-1, ' ', false, Json::error_handler_t::replace),
                    "application/json");
}

void page(httplib::Response& res, const std::string& title, const std::string& text,
          int status = 200) {
    res.status = status;
    res.set_content("<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
                        " \u2013 Velmora (development)</title></head><body style=\"font-family:"
                        "sans-serif;max-width:40em;margin:3em auto\"><h1>" +
                        title + "</h1><p>" + text + "</p></body></html>",
                    "text/html; charset=utf-8");
}

// An empty body counts as {}, so a POST without arguments is accepted. Malformed JSON is reported
// as a discarded value instead of an exception, and it gives nullopt just like valid JSON that
// isn't an object, such as [1].
std::optional<Json> json_body(const httplib::Request& req) {
    Json body = Json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return std::nullopt;
    return body;
}

// Gives the port in host byte order, to compare with the numbers in the request, or -1 for a
// socket that is neither IPv4 nor IPv6.
int port_of(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Closes the connection a request came in on before anything is answered, as a dropped
// connection looks to the client. The server's own socket is found by its two ports.
void drop_connection(const httplib::Request& req) {
    // Lists the open descriptors of this process, a Linux feature. Where the folder can't be
    // opened, the connection stays as it is.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        struct stat info {};
        // The entries "." and ".." become 0 through atoi and are skipped along with the standard
        // streams.
        if (fd <= 2 || fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        sockaddr_storage local{}, peer{};
        socklen_t local_size = sizeof local, peer_size = sizeof peer;
        // The listening socket has no peer, so getpeername fails for it and it is passed over.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0)
            continue;
        // The order of the ports matters: a client in the same process holds a socket with the two
        // swapped, and only the server's end matches. The socket is shut down but not closed,
        // because the server still owns the descriptor and closes it itself; a second close could
        // hit an unrelated file that got the same number.
        if (port_of(local) == req.local_port && port_of(peer) == req.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(fds);
}

// Gives an empty string when the header is absent or has another scheme, and account_for refuses
// an empty token. The comparison is exact, so "bearer" in lower case doesn't count.
std::string bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    return header.compare(0, prefix.size(), prefix) == 0 ? header.substr(prefix.size()) : "";
}

}  // namespace

// Copies by length, as the embedded bytes need no terminating zero. The result is empty when the
// name isn't embedded.
std::string builtin_fixture() {
    auto bytes = devservice_fixture::find("world.json");
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

std::string builtin_second_fixture() {
    auto bytes = devservice_fixture::find("second.json");
    if (!bytes) return {};
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

Service::Service(Options options) : options_(std::move(options)) {
    faults_.set(options_.faults);
    sign_ins_.set_rules(options_.sign_in);
    // The request logger calls options_.log without checking it, so an empty one has to be
    // replaced here. The mutex keeps lines from different worker threads from mixing.
    if (!options_.log) {
        options_.log = [](const std::string& line) {
            static std::mutex mutex;
            std::lock_guard lock(mutex);
            std::cerr << line << std::endl;
        };
    }
}

// Needed because destroying a thread that is still joinable ends the program.
Service::~Service() { stop(); }

// Returns a shared pointer of the caller's own, so a request in progress keeps its world alive
// while a reset puts in a new one. The lock covers only the copying of the pointer.
std::shared_ptr<World> Service::world(int account) {
    std::lock_guard lock(world_mutex_);
    return account == 1 ? second_ : world_;
}

// Loads both worlds before it replaces either. If one fails to load, the old pair stays in use and
// error tells why. The lock is taken only for the swap, so requests aren't held up while the
// fixtures are parsed.
bool Service::load_world(std::string* error) {
    const std::string text = options_.fixture.empty() ? builtin_fixture() : options_.fixture;
    const std::string second =
        options_.second_fixture.empty() ? builtin_second_fixture() : options_.second_fixture;
    std::shared_ptr<World> fresh = World::load(text, base_url_, options_.pacing, error);
    if (!fresh) return false;
    std::shared_ptr<World> other = World::load(second, base_url_, options_.pacing, error);
    if (!other) return false;
    // Set before the world is shared, so no request can see it in its unadjusted state.
    fresh->set_bluesky_connected(!options_.bluesky_disconnected);
    std::lock_guard lock(world_mutex_);
    world_ = std::move(fresh);
    second_ = std::move(other);
    return true;
}

std::optional<int> Service::account_for(const std::string& token) const {
    if (token.empty()) return std::nullopt;
    // The fixed key always means the first account, and it stops working once "/dev/expire" has
    // ended it. A token that isn't the key is looked up among those of sign_ins_.
    if (!options_.key.empty() && !key_ended_ && token == options_.key) return 0;
    return sign_ins_.account_of(token);
}

// The order of steps matters: binding gives the port, the port gives the base URL, the worlds need
// that URL, and the routes must be complete before the thread starts to accept requests. A failure
// on the way drops the server again, so start can be tried once more.
bool Service::start(int port, std::string* error) {
    if (server_) {
        if (error) *error = "already serving";
        return false;
    }
    server_ = std::make_unique<httplib::Server>();
    // The server takes ownership of the pool and deletes it.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    const char* host = "127.0.0.1";
    // A fixed port is taken again at once, even while connections of its last server linger.
    server_->set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Both ways of binding end in one convention: the port in use, or -1 on failure. With port 0
    // the system picks a free one, which port() and base_url() then report.
    port_ = port == 0 ? server_->bind_to_any_port(host)
                      : (server_->bind_to_port(host, port) ? port : -1);
    if (port_ <= 0) {
        if (error) *error = "can't listen on 127.0.0.1:" + std::to_string(port);
        server_.reset();
        return false;
    }
    base_url_ = "http://127.0.0.1:" + std::to_string(port_);
    if (!load_world(error)) {
        server_.reset();
        return false;
    }
    routes();
    // listen_after_bind blocks until stop is called, hence the separate thread.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the server runs would be lost and the join would wait for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// Makes the listening call return, waits for its thread and only then destroys the server, which
// that thread is still using until the join. A second call returns at once, and start may be
// called again afterwards.
void Service::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

void Service::routes() {
    httplib::Server& s = *server_;

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const bool dropped =
            res.has_header("X-Dev-Fault") && res.get_header_value("X-Dev-Fault") == "dropped";
        // The path comes without its query, so the code of a sign-in link doesn't reach the log. A
        // dropped request is logged as such because its status was never delivered.
        options_.log(req.method + " " + req.path + " " +
                     (dropped ? std::string("dropped") : std::to_string(res.status)));
    });

    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The test controls are exempt from faults and delays; otherwise a test that made every
        // request fail could no longer switch that off.
        if (req.path.rfind("/dev/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
        int latency = 0;
        const Fault fault = faults_.pick(req.path, &latency);
        // The delay applies with or without a fault, and it keeps a worker busy for its whole
        // length.
        if (latency > 0) std::this_thread::sleep_for(std::chrono::milliseconds(latency));
        switch (fault) {
            case Fault::None:
                return httplib::Server::HandlerResponse::Unhandled;
            case Fault::Dropped:
                // The request has not been carried out at this point, unlike with drop_after
                // further down, where the change is made and only the answer is lost. The header
                // is there for the logger; the client's connection is already shut down.
                drop_connection(req);
                res.set_header("X-Dev-Fault", "dropped");
                break;
            case Fault::Malformed:
                // A success status with JSON that breaks off inside a string, so the client fails
                // in parsing and not on the status.
                res.status = 200;
                res.set_content("{\"items\": [{\"kind\": \"you\", \"text\": \"cut off",
                                "application/json");
                break;
            default:
                reply(res, fault_answer(fault, faults_.get()));
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    // Answers an API call: finds the account, collects the method, query and body, and has
    // answer_call work on that account's world.
    auto xrpc = [this](const httplib::Request& req, httplib::Response& res) {
        const std::optional<int> account = account_for(bearer(req));
        if (!account) {
            // Without an Authorization header the client is told to sign in; a header with another
            // scheme or an unknown token gives "InvalidToken".
            const bool missing = !req.has_header("Authorization");
            return reply(res, refuse(401, missing ? "AuthMissing" : "InvalidToken",
                                     missing ? "Sign in to use this method."
                                             : "That sign-in isn't valid here."));
        }
        Call call{req.method, req.matches[1], {}, Json::object()};
        for (const auto& [key, value] : req.params) call.query.emplace(key, value);
        if (req.method == "POST") {
            auto body = json_body(req);
            if (!body)
                return reply(res, refuse(400, "InvalidRequest", "the body must be a JSON object"));
            call.body = std::move(*body);
        }
        // Read anew for each call, so a change through "/dev/faults" applies from the next call
        // on.
        CallSettings settings{std::chrono::milliseconds(faults_.get().send_hold_ms)};
        // The temporary shared pointer lives until the end of this statement, so the world
        // outlasts the call even when a reset happens during it.
        const Answer answer = answer_call(*world(*account), call, settings);
        // Noted together with the answer, so refused runs are recorded too, as are those whose
        // answer is dropped below.
        if (call.method == "ai.velmora.agent.run") received_.note(*account, call.body, answer);
        reply(res, answer);
        // Carried out, but the client never hears of it.
        if (faults_.drop_after(req.path)) {
            drop_connection(req);
            res.set_header("X-Dev-Fault", "dropped");
        }
    };
    // The server tries routes in the order they were added. The record route also fits the general
    // pattern below and would there be refused without a token.
    releases_.routes(s);
    s.Get(R"(/xrpc/([A-Za-z0-9.]+))", xrpc);
    s.Post(R"(/xrpc/([A-Za-z0-9.]+))", xrpc);

    s.Post("/oauth/login/start", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, sign_ins_.start(base_url_));
    });
    s.Post("/oauth/login/poll", [this](const httplib::Request& req, httplib::Response& res) {
        // Both accounts are read at each poll, so after a reset a sign-in gets the details of the
        // new worlds.
        reply(res, sign_ins_.poll(json_body(req).value_or(Json()),
                                  {world(0)->account(), world(1)->account()}));
    });
    s.Get("/oauth/login/approve", [this](const httplib::Request& req, httplib::Response& res) {
        // "&account=2" signs in the second account.
        std::optional<int> account;
        // Without the parameter the account stays unset and visit gets no choice; a value other
        // than "2" means the first account.
        if (req.has_param("account")) account = req.get_param_value("account") == "2" ? 1 : 0;
        // Three outcomes: no value when the code isn't waiting, true when signed in, false when
        // turned down.
        const auto decided =
            sign_ins_.visit(req.get_param_value("code"), req.has_param("deny"), account);
        if (!decided)
            return page(res, "Link expired", "This sign-in link is no longer waiting.", 404);
        if (*decided)
            return page(res, "You\u2019re signed in",
                        "Go back to Velmora; it signs you in by itself.");
        page(res, "Sign-in turned down", "Velmora won\u2019t be signed in.");
    });

    s.Get("/desktop/release.json", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, world()->update(options_.offer_update));
    });
    pictures_.routes(s);

    const std::pair<const char*, const char*> pages[] = {
        {"/", "This is the local development stand-in of the Velmora service."},
        {"/settings", "Account settings would be here."},
        {"/settings/bluesky", "Connecting a Bluesky account would be here."},
        {"/agents/new", "Creating a new agent would be here."},
        {"/docs", "The documentation would be here."},
        {"/desktop/download", "The download of a new version would be here."},
    };
    for (const auto& [path, text] : pages) {
        // Each handler captures its own copy by value, since it is called long after the loop
        // variables are gone.
        const std::string body = text;
        s.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            page(res, "Velmora", body);
        });
    }
    s.Get(R"(/agents/([^/]+)/settings)", [](const httplib::Request& req, httplib::Response& res) {
        page(res, "Agent settings", "Settings of the agent " + std::string(req.matches[1]) + ".");
    });

    // Test controls: faults, sign-in rules, token expiry and a fresh world.
    s.Get("/dev/faults", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, ok(to_json(faults_.get())));
    });
    s.Post("/dev/faults", [this](const httplib::Request& req, httplib::Response& res) {
        // This text stands when the body isn't a JSON object; for an object with wrong contents
        // the parser is given the string to fill in. The current faults are replaced only when the
        // whole body was accepted.
        std::string error = "the body must be a JSON object";
        auto body = json_body(req);
        auto faults = body ? faults_from_json(*body, &error) : std::nullopt;
        if (!faults) return reply(res, refuse(400, "InvalidRequest", error));
        faults_.set(*faults);
        reply(res, ok(to_json(*faults)));
    });
    s.Post("/dev/sign-in", [this](const httplib::Request& req, httplib::Response& res) {
        std::string error = "the body must be a JSON object";
        auto body = json_body(req);
        auto rules = body ? sign_in_rules_from_json(*body, &error) : std::nullopt;
        if (!rules) return reply(res, refuse(400, "InvalidRequest", error));
        sign_ins_.set_rules(*rules);
        reply(res, ok(to_json(*rules)));
    });
    // Ends the tokens handed out by sign-in, and with {"key": true} the fixed key as well, which
    // then stays refused until "/dev/reset". A body that isn't a JSON object is treated as empty.
    s.Post("/dev/expire", [this](const httplib::Request& req, httplib::Response& res) {
        const Json body = json_body(req).value_or(Json::object());
        sign_ins_.expire_tokens();
        if (body.value("key", false)) key_ended_ = true;
        reply(res, ok());
    });
    s.Get("/dev/bluesky", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, ok(world()->bluesky_seen()));
    });
    s.Post("/dev/bluesky", [this](const httplib::Request& req, httplib::Response& res) {
        std::string error = "the body must be a JSON object";
        auto body = json_body(req);
        // set_bluesky is reached only with a body present, so the dereference is valid.
        if (!body || !world()->set_bluesky(*body, &error))
            return reply(res, refuse(400, "InvalidRequest", error));
        reply(res, ok());
    });
    s.Post("/dev/forget-runs", [this](const httplib::Request&, httplib::Response& res) {
        world(0)->forget_runs();
        world(1)->forget_runs();
        reply(res, ok());
    });
    s.Get("/dev/pictures", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, ok(pictures_.stats()));
    });
    s.Post("/dev/pictures", [this](const httplib::Request& req, httplib::Response& res) {
        std::string error = "the body must be a JSON object";
        auto body = json_body(req);
        if (!body || !pictures_.set(*body, &error))
            return reply(res, refuse(400, "InvalidRequest", error));
        reply(res, ok(pictures_.stats()));
    });
    s.Get("/dev/received", [this](const httplib::Request&, httplib::Response& res) {
        reply(res, ok(received_.report()));
    });
    // Puts back the worlds, faults and sign-in rules the service was started with. The worlds come
    // first: if they can't be loaded, the answer is 500 and nothing else has been changed.
    // Pictures and releases are left alone here; the release shelf has a clear route of its own.
    s.Post("/dev/reset", [this](const httplib::Request&, httplib::Response& res) {
        std::string error;
        if (!load_world(&error)) return reply(res, refuse(500, "InternalError", error));
        faults_.set(options_.faults);
        sign_ins_.set_rules(options_.sign_in);
        key_ended_ = false;
        received_.clear();
        reply(res, ok());
    });
}

}  // namespace devservice
