#pragma once

#include "api/json.h"
#include "api/record.h"

#include <string>

namespace api {

// One signed-in account.
struct Login {
    std::string url;         // the service base URL, used unchanged (kept without a trailing "/")
    std::string did;         // the account identifier; empty for an account given by environment
    std::string token;       // the bearer token of every call: never log or show it
    std::string handle;      // the account's handle, shown to the user
    std::string expires_at;  // when the sign-in expires, as the service wrote it

    static const Record<Login>& record();

    // One object holding all five keys in the order url, did, token, handle, expiresAt, empty
    // texts included.
    Json to_json() const;
    // The same object as compact text, with no blanks between tokens.
    std::string to_text() const;

    bool operator==(const Login&) const = default;
};

}  // namespace api
