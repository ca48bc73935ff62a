#pragma once

#include "service.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace devservice_test {

using devservice::Json;

// What one request got back: the status, the body as JSON (null when it isn't JSON), the raw
// body and the headers. `answered` is false when the connection ended without an answer.
struct Got {
    bool answered = false;
    int status = 0;
    Json json;
    std::string body;
    httplib::Headers headers;
};

// The service on an ephemeral loopback port for one test, with a plain HTTP client.
class Running {
public:
    static constexpr const char* kKey = "test-key";

    explicit Running(devservice::Options options = {});
    ~Running();

    const std::string& url() const { return service_->base_url(); }
    std::string token = kKey;

    Got get(const std::string& method, const httplib::Params& params = {});
    Got post(const std::string& method, const Json& body);
    // Plain requests on the base URL, without the bearer token.
    Got get_path(const std::string& path);
    Got post_path(const std::string& path, const Json& body);

    // Polls the run until it has ended (or `stop_when` says so), gathering every event.
    Json follow(const std::string& run, const std::function<bool(const Json&)>& stop_when = {});

    // The log so far, once it holds at least `count` lines (lines are written after answers).
    std::vector<std::string> log_lines(size_t count);

private:
    std::unique_ptr<devservice::Service> service_;
    std::shared_ptr<std::vector<std::string>> log_;
    std::shared_ptr<std::mutex> log_mutex_;
};

// A fresh client message id.
std::string message_id();

}  // namespace devservice_test
