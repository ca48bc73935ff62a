/*
 * Lets a caller steer the Bluesky side: set_bluesky() checks the whole body before it takes the
 * lock and applies anything, so a refused body changes nothing, and bluesky_seen() gives back the
 * acts recorded so far.
 */
#include "world.h"

namespace devservice {

bool World::set_bluesky(const Json& body, std::string* error) {
    if (!body.is_object()) {
        *error = "the body must be a JSON object";
        return false;
    }
    if (body.contains("connected") && !body["connected"].is_boolean()) {
        *error = "\"connected\" must be true or false";
        return false;
    }
    if (body.contains("feedError") && !body["feedError"].is_string() &&
        !body["feedError"].is_null()) {
        *error = "\"feedError\" must be a text or null";
        return false;
    }
    if (body.contains("actAnswers") && !body["actAnswers"].is_array()) {
        *error = "\"actAnswers\" must be a list of answer bodies";
        return false;
    }
    // Filled apart from the live map, since a later entry may still be refused.
    std::map<std::string, int> holds;
    if (body.contains("feedHoldMs")) {
        const Json& given = body["feedHoldMs"];
        bool fine = given.is_object();
        for (auto it = given.begin(); fine && it != given.end(); ++it) {
            fine = it.value().is_number_unsigned();
            if (fine) holds[it.key()] = it.value().get<int>();
        }
        if (!fine) {
            *error = "\"feedHoldMs\" must map views to whole numbers of milliseconds";
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    // Replaces the whole map, so a view left out loses its hold.
    if (body.contains("feedHoldMs")) feed_hold_ms_ = std::move(holds);
    if (body.contains("connected")) bluesky_connected_ = body["connected"].get<bool>();
    // Leaving the key out keeps the present error; null clears it.
    if (body.contains("feedError")) {
        if (body["feedError"].is_string()) {
            feed_error_ = body["feedError"].get<std::string>();
        } else {
            feed_error_.reset();
        }
    }
    // Takes the place of answers not yet used; an empty list drops them.
    if (body.contains("actAnswers"))
        act_answers_.assign(body["actAnswers"].begin(), body["actAnswers"].end());
    return true;
}

Json World::bluesky_seen() const {
    std::lock_guard lock(mutex_);
    return Json{{"acts", acts_}};
}

}  // namespace devservice
