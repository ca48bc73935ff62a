// The calls made without a sign-in: the two steps of the device sign-in and the update notice.
// Each builds its own agent and sends no authorization.
#include "api/device_login.h"

#include "api/client.h"
#include "api/describe.h"
#include "releases/releases.h"
#include "releases/target.h"

#include <set>

namespace api {

namespace {

// Any JSON number, kept as a double.
struct Seconds {
    using Value = double;
    // Whole numbers pass too: 600 becomes 600.0. A number written as a string is a wrong type, and
    // the range is not checked, so a negative value is kept.
    static bool read(const Json& json, Value& out, Reading& reading) {
        if (!json.is_number()) return reading.wrong_type(json, "f64");
        out = json.get<double>();
        return true;
    }
};

platform::http::Request post_to(const std::string& url, const Json& body) {
    platform::http::Request request;
    request.method = platform::http::Method::Post;
    request.url = url;
    request.body = compact(body);
    return request;
}

}  // namespace

const Record<LoginStart>& LoginStart::record() {
    static const Record<LoginStart> r{
        "LoginStart",
        {
            api::text("url", &LoginStart::url, Required),
            api::text("login", &LoginStart::login, Required),
            api::text("secret", &LoginStart::secret, Required),
            api::text("code", &LoginStart::code, Required),
            api::field<Seconds>("expiresIn", &LoginStart::expires_in, Default),
        },
    };
    return r;
}

Result<LoginStart> read_login_start(std::string_view text) {
    std::set<std::string> keys;
    std::string repeated;
    // The parser calls this as it goes, and keys of the outermost object arrive at depth 1.
    // Repeats have to be noticed here because the finished object holds each key only once.
    // Returning true keeps every value, so the result is the whole document.
    const auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string() &&
            !keys.insert(parsed.get<std::string>()).second && repeated.empty()) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    // The depth-limited reader first; the second pass only watches the keys.
    auto checked = body_json(text);
    if (!checked) return unexpected(std::move(checked).error());
    Json value;
    try {
        // Json::parse reports bad text by throwing; the catch turns that into a Failure, so
        // callers deal with a Result alone.
        value = Json::parse(text, watch);
    } catch (const Json::exception&) {
        return unexpected(Failure("Failed to read JSON"));
    }
    // Only the fields of the record count as repeated; unknown keys are skipped anyway.
    static const std::set<std::string> kFields = {"url", "login", "secret", "code", "expiresIn"};
    if (!repeated.empty() && value.is_object() && kFields.count(repeated)) {
        return unexpected(Failure("duplicate field `" + repeated + "`"));
    }
    auto start = read<LoginStart>(value);
    // Only the text of the reading error is carried over, because this function's error type is
    // Failure.
    if (!start) return unexpected(Failure(std::move(start).error().text));
    return std::move(*start);
}

Result<LoginStart> login_start(const std::string& base_url) {
    const platform::http::Agent agent(connection_settings());
    auto answer = exchange(agent, post_to(base_url + "/oauth/login/start", Json::object()));
    if (!answer) return unexpected(std::move(answer).error());
    auto start = read_login_start(answer->body);
    if (!start) return start;
    // The browser is opened on this link: it must be a page of the service itself.
    if (!start->url.starts_with(base_url + "/")) {
        return unexpected(Failure("the sign-in link isn't on " + base_url));
    }
    return start;
}

// Uses perform directly, where login_start goes through exchange, because the transport error and
// the status must be seen here to sort them into outcomes. An error in the Result is kept for
// answers that fit none of the four outcomes.
Result<LoginPoll> login_poll(const std::string& base_url, const LoginStart& start) {
    const platform::http::Agent agent(connection_settings());
    const auto reply = agent.perform(post_to(base_url + "/oauth/login/poll",
                                             {{"login", start.login}, {"secret", start.secret}}));
    if (std::holds_alternative<platform::http::TransportError>(reply)) {
        return LoginPoll{LoginPoll::Pending{}};
    }
    const auto& response = std::get<platform::http::Response>(reply);
    if (response.status >= 400) {
        // 404 and 410 end the attempt, while 429 and 5xx leave it open for another poll. Any other
        // error status, such as 400, becomes a failure through describe.
        if (response.status == 404 || response.status == 410)
            return LoginPoll{LoginPoll::Expired{}};
        if (response.status == 429 || response.status >= 500)
            return LoginPoll{LoginPoll::Pending{}};
        return unexpected(describe(response));
    }
    auto answer = body_json(response.body);
    if (!answer) return unexpected(std::move(answer).error());
    const Json& status = member(*answer, "status");
    // Comparing a Json with text is simply false when the value is not a string, so an odd status
    // falls through to the pending result at the end.
    if (status == "denied") {
        const Json& message = member(*answer, "message");
        return LoginPoll{LoginPoll::Denied{message.is_string() ? message.get<std::string>()
                                                               : "the sign-in was denied"}};
    }
    if (status == "done") {
        const Json& token = member(*answer, "token");
        // The type is checked first because get_ref throws on anything but a string. A "done"
        // without a usable token becomes a failure, so Done is not returned with an empty token.
        if (!token.is_string() || token.get_ref<const std::string&>().empty()) {
            return unexpected(Failure("Sign in again."));
        }
        // The base URL comes from the caller and not from the answer, which ties the login to the
        // service that was actually polled.
        Login login{base_url, text_member(*answer, "did"), token.get<std::string>(),
                    text_member(*answer, "handle"), text_member(*answer, "expiresAt")};
        return LoginPoll{LoginPoll::Done{std::move(login)}};
    }
    return LoginPoll{LoginPoll::Pending{}};
}

// A failed request or a body that is not JSON is an error; an answer that was read but holds no
// valid offer is a success with an empty optional. Callers therefore have to check both layers.
Result<std::optional<Update>> desktop_update(const std::string& base_url) {
    const platform::http::Agent agent(connection_settings());
    platform::http::Request request;
    request.url = base_url + "/desktop/release.json";
    // Releases of the system this program runs on, newer than this version.
    request.query = {{"platform", std::string(releases::target().os)},
                     {"version", std::string(releases::RUNNING)}};
    auto answer = exchange(agent, request);
    if (!answer) return unexpected(std::move(answer).error());
    auto value = body_json(answer->body);
    if (!value) return unexpected(std::move(value).error());
    auto update = read<Update>(member(*value, "update"));
    // The reason why the offer could not be read is dropped here.
    if (!update) return std::optional<Update>();
    return std::optional<Update>(std::move(*update));
}

}  // namespace api
