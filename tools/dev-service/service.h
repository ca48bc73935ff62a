#pragma once

#include "faults.h"
#include "pictures.h"
#include "received.h"
#include "releases.h"
#include "signin.h"
#include "world.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace devservice {

struct Options {
    std::string key;   // a fixed development key accepted as bearer token; empty: none
    RunPacing pacing;  // how fast runs unfold
    SignInRules sign_in;
    Faults faults;
    bool offer_update = false;          // "/desktop/release.json" offers the fixture's update
    bool bluesky_disconnected = false;  // the Bluesky feed asks to reconnect
    std::string fixture;                // the world as JSON text; empty: the built-in one
    std::string second_fixture;         // the second account's world; empty: the built-in one
    // One line per request (method, path, status); stderr when empty. Never carries a token.
    std::function<void(const std::string&)> log;
};

// The local stand-in of the Velmora service, on 127.0.0.1 only.
class Service {
public:
    explicit Service(Options options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the port (0: any free one) and serves on a thread of its own.
    bool start(int port, std::string* error);
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", without a trailing "/".
    const std::string& base_url() const { return base_url_; }

private:
    void routes();
    // The account a bearer token signs in (0 the first, 1 the second), none when refused.
    std::optional<int> account_for(const std::string& token) const;
    bool load_world(std::string* error);
    std::shared_ptr<World> world(int account = 0);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::shared_ptr<World> world_, second_;
    std::mutex world_mutex_;  // guards swapping the worlds on reset
    FaultPlan faults_;
    PictureGate pictures_;
    SignIns sign_ins_;
    ReleaseShelf releases_;
    Received received_;
    std::atomic<bool> key_ended_{false};
    std::thread thread_;
    int port_ = 0;
    std::string base_url_;
};

// The built-in worlds of the first and the second account.
std::string builtin_fixture();
std::string builtin_second_fixture();

}  // namespace devservice
