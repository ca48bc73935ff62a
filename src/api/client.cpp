/*
 * Sends the service's calls over HTTP and turns each reply into JSON or a Failure. get and post
 * build a request for call, which adds the bearer token and passes it to exchange. exchange sorts
 * transport errors and refused statuses from usable answers, and body_json parses the rest.
 * exchange knows nothing of the sign-in, so it also serves requests without one.
 */
#include "api/client.h"

#include "api/describe.h"
#include "platform/uuid.h"

#include <thread>

namespace api {

platform::http::Settings connection_settings() {
    platform::http::Settings settings;
    settings.connect_timeout = std::chrono::seconds(10);
    settings.timeout = std::chrono::seconds(30);
    settings.max_idle = 32;
    settings.max_idle_per_host = 12;
    // The parts join as adjacent literals, so VELMORA_VERSION must expand to a string literal.
    settings.user_agent = "velmora-desktop/" VELMORA_VERSION;
    return settings;
}

Pacing Pacing::real() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

Client::Client(Login login) : Client(std::move(login), connection_settings()) {}

Client::Client(Login login, platform::http::Settings settings)
    : login_(std::move(login)), pool_(std::move(settings)), id_(platform::uuid_v4()) {}

// Starts from a copy because the constructors would draw a new id and set up another pool.
Client Client::with_login(Login login) const {
    Client copy = *this;
    copy.login_ = std::move(login);
    return copy;
}

Result<Json> Client::get(std::string_view method, const Query& query) const {
    platform::http::Request request;
    request.method = platform::http::Method::Get;
    request.url = login_.url + "/xrpc/" + std::string(method);
    request.query = query;
    return call(std::move(request), true);
}

Result<Json> Client::post(std::string_view method, const Json& body) const {
    platform::http::Request request;
    request.method = platform::http::Method::Post;
    request.url = login_.url + "/xrpc/" + std::string(method);
    request.body = compact(body);
    // A 502 to 504 does not tell whether a write took effect, so for a POST it is not turned into
    // Offline.
    return call(std::move(request), false);
}

Result<Json> Client::call(platform::http::Request request, bool restarting_is_offline) const {
    request.headers.emplace_back("Authorization", "Bearer " + login_.token);
    auto answer = exchange(pool_, request);
    if (!answer) {
        Failure failure = std::move(answer).error();
        // Stamps the failure with this client's id, which tells a receiver whose sign-in was
        // refused. Copies from with_login carry the same id.
        if (auto* unauthorized = failure.find<Unauthorized>()) unauthorized->client = id_;
        // The service answers 502-504 while it restarts: a read that meets one counts as
        // unreachable, so the pane reconnects instead of showing an error.
        if (const auto* refused = failure.find<Refused>();
            restarting_is_offline && refused && refused->status >= 502 && refused->status <= 504) {
            failure = std::move(failure).wrapped(Offline{});
        }
        return unexpected(std::move(failure));
    }
    return body_json(answer->body);
}

Result<platform::http::Response> exchange(const platform::http::Agent& agent,
                                          const platform::http::Request& request) {
    auto reply = agent.perform(request);
    if (auto* error = std::get_if<platform::http::TransportError>(&reply)) {
        // The answer had begun: what failed is the reading of its body, which is not "offline".
        if (error->status) return unexpected(Failure("couldn't read the answer: " + error->text));
        return unexpected(describe(*error));
    }
    auto& response = std::get<platform::http::Response>(reply);
    if (response.status >= 400) return unexpected(describe(response));
    // response is a reference into reply, so without std::move the whole body would be copied.
    return std::move(response);
}

Result<Json> body_json(std::string_view body) {
    auto value = parse_json(body);
    if (!value) return unexpected(Failure("Failed to read JSON: " + value.error()));
    return std::move(*value);
}

std::string compact(const Json& value) {
    // The -1 keeps the text on one line. The handler is named because the default one throws on
    // invalid UTF-8, and no caller here catches that.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace api
