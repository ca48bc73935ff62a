/*
 * Serves generated pictures while counting the requests in progress. Each request takes a copy of
 * the rules and is counted under the mutex, waits and draws without it, then takes it again to be
 * counted out. The control side replaces the rules and reads the counts under the same mutex.
 */
#include "pictures.h"

#include "png.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace devservice {

// The new rules are gathered in a local first, so a refused body leaves the rules and counts as
// they were. A key left out goes back to its default: an empty object ends both the hold and the
// failures.
bool PictureGate::set(const Json& body, std::string* error) {
    PictureRules rules;
    if (body.contains("holdMs")) {
        // Negative numbers and fractions such as 1.5 are refused here.
        if (!body["holdMs"].is_number_unsigned()) {
            *error = "\"holdMs\" must be a whole number of milliseconds";
            return false;
        }
        rules.hold_ms = body["holdMs"].get<int>();
    }
    if (body.contains("failing")) {
        if (!body["failing"].is_array()) {
            *error = "\"failing\" must be a list of path fragments";
            return false;
        }
        for (const auto& fragment : body["failing"]) {
            if (!fragment.is_string()) {
                *error = "\"failing\" must be a list of path fragments";
                return false;
            }
            rules.failing.push_back(fragment.get<std::string>());
        }
    }
    std::lock_guard lock(mutex_);
    rules_ = std::move(rules);
    // Requests still being held are counted out later, so the peak restarts from their number
    // rather than from zero.
    most_ = in_flight_;
    served_.clear();
    return true;
}

Json PictureGate::stats() const {
    std::lock_guard lock(mutex_);
    return Json{{"inFlight", in_flight_}, {"most", most_}, {"served", served_}};
}

void PictureGate::routes(httplib::Server& server) {
    auto serve = [this](const std::string& path, bool avatar, httplib::Response& res) {
        PictureRules rules;
        {
            // The lock ends with this block. Sleeping with it held would let requests through one
            // at a time, and the peak could not show how many a client sends at once.
            std::lock_guard lock(mutex_);
            rules = rules_;
            served_.push_back(path);
            most_ = std::max(most_, ++in_flight_);
        }
        if (rules.hold_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(rules.hold_ms));
        bool failing = false;
        // An empty fragment is found in every path, so it makes all pictures fail.
        for (const auto& fragment : rules.failing)
            failing |= path.find(fragment) != std::string::npos;
        if (failing) {
            res.status = 404;
            res.set_content("no such picture", "text/plain");
        } else {
            res.set_content(picture(path, avatar ? 64 : 120, avatar ? 64 : 80, avatar),
                            "image/png");
        }
        std::lock_guard lock(mutex_);
        --in_flight_;
    };
    // The handlers hold copies of serve, and with it the pointer to this gate, so the gate has to
    // outlive the server's use of its routes.
    server.Get(R"(/avatar/(.+))", [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req.path, true, res);
    });
    server.Get(R"(/img/(.+))", [serve](const httplib::Request& req, httplib::Response& res) {
        serve(req.path, req.path.find("avatar") != std::string::npos, res);
    });
}

}  // namespace devservice
