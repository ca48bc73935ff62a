#pragma once

#include "answer.h"
#include "world.h"

#include <chrono>
#include <map>
#include <string>

namespace devservice {

// One method call under "/xrpc/": the verb, the method id, the query pairs and the JSON body.
struct Call {
    std::string verb;  // "GET" or "POST"
    std::string method;
    std::multimap<std::string, std::string> query;
    Json body;  // the parsed body of a POST (an object)
};

struct CallSettings {
    std::chrono::milliseconds send_hold{0};
};

// Answers one call from the world: unknown methods and malformed arguments are refused
// with the service's error body.
Answer answer_call(World& world, const Call& call, const CallSettings& settings);

}  // namespace devservice
