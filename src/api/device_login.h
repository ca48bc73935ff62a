#pragma once

#include "api/login.h"
#include "api/messenger.h"
#include "api/record.h"
#include "api/result.h"

#include <optional>
#include <string>
#include <variant>

namespace api {

// The answer that starts a device sign-in.
struct LoginStart {
    std::string url;                   // the page on which the user approves the sign-in
    std::string login;                 // names this attempt when polling
    std::string secret;                // proves that the poller started the attempt
    std::string code;                  // shown for the user to compare with the page
    std::optional<double> expires_in;  // seconds until the attempt expires

    static const Record<LoginStart>& record();
    bool operator==(const LoginStart&) const = default;
};

// The outcome of one poll of a device sign-in.
struct LoginPoll {
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    struct Expired {
        bool operator==(const Expired&) const = default;
    };
    struct Denied {
        std::string message;
        bool operator==(const Denied&) const = default;
    };
    struct Done {
        Login login;
        bool operator==(const Done&) const = default;
    };

    std::variant<Pending, Expired, Denied, Done> outcome;
    bool operator==(const LoginPoll&) const = default;
};

// Asks the service at the base URL for a sign-in link and code. The link must lie on the service.
Result<LoginStart> login_start(const std::string& base_url);
// One poll of the attempt; network trouble and a busy service give pending.
Result<LoginPoll> login_poll(const std::string& base_url, const LoginStart& start);
// The newer program on offer, if any; a missing or malformed offer is no offer.
Result<std::optional<Update>> desktop_update(const std::string& base_url);

// A record read straight from answer text, where a key given twice is refused.
Result<LoginStart> read_login_start(std::string_view text);

}  // namespace api
