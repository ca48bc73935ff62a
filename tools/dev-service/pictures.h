#pragma once

#include "answer.h"

#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace devservice {

// How the picture routes answer: each request held for a while (so that tests can see how many
// a client keeps in flight), and paths holding one of the fragments answered 404.
struct PictureRules {
    int hold_ms = 0;
    std::vector<std::string> failing;
};

// The avatars ("/avatar/…") and image-host pictures ("/img/…"), counted: how many are being
// answered at once, the most there ever were, and every path in the order it arrived.
class PictureGate {
public:
    // Reads {"holdMs": 200, "failing": ["avatar_thumbnail"]}; the counts start again.
    bool set(const Json& body, std::string* error);
    Json stats() const;
    void routes(httplib::Server& server);

private:
    mutable std::mutex mutex_;
    PictureRules rules_;
    int in_flight_ = 0;
    int most_ = 0;
    std::vector<std::string> served_;
};

}  // namespace devservice
