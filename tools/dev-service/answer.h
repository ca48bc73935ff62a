#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace devservice {

// Keys keep the order they were written in, as the service writes them.
using Json = nlohmann::ordered_json;

// One answer of the service: a status, a JSON body and any extra headers.
struct Answer {
    int status = 200;
    Json body = Json::object();
    std::vector<std::pair<std::string, std::string>> headers;
};

inline Answer ok(Json body = Json::object()) { return {200, std::move(body), {}}; }

// The service's error body: {"error": name, "message": text}.
inline Answer refuse(int status, std::string error, std::string message) {
    return {status, Json{{"error", std::move(error)}, {"message", std::move(message)}}, {}};
}

}  // namespace devservice
