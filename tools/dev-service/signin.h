#pragma once

#include "answer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace devservice {

// How device sign-ins end when nobody visits the page, and what a visit does.
struct SignInRules {
    std::optional<int> auto_approve_after;  // the Nth poll (and later) approves by itself
    bool deny = false;                      // approvals turn into denials
    bool expire = false;                    // every poll answers that the attempt is gone
    double expires_in = 600;                // seconds an attempt lives
    int account = 0;  // the account an approval signs in: 0 the first, 1 the second
};

Json to_json(const SignInRules& rules);
std::optional<SignInRules> sign_in_rules_from_json(const Json& json, std::string* error);

// Device sign-in attempts and the bearer tokens they issue.
class SignIns {
public:
    void set_rules(SignInRules rules);
    SignInRules rules() const;

    // A new attempt whose approval page lies on the base URL.
    Answer start(const std::string& base_url);
    // One poll with {"login", "secret"}; done hands out a fresh token for the account the
    // attempt was approved for, one of `accounts`.
    Answer poll(const Json& body, const std::vector<Json>& accounts);
    // A visit of the approval page with this code decides a pending attempt: true when it
    // approved, false when it denied, none when no attempt was waiting for it. `account` picks
    // whom it signs in (else the rules say).
    std::optional<bool> visit(const std::string& code, bool deny,
                              std::optional<int> account = std::nullopt);

    bool valid(const std::string& token) const;
    // The account a token handed out signs in, none for an unknown or ended one.
    std::optional<int> account_of(const std::string& token) const;
    // Ends every token handed out so far (a forced expiry of the sign-in).
    void expire_tokens();

private:
    enum class State { Pending, Approved, Denied };
    struct Attempt {
        std::string secret;
        std::string code;
        std::chrono::steady_clock::time_point expires;
        int polls = 0;
        State state = State::Pending;
        int account = 0;
    };

    mutable std::mutex mutex_;
    SignInRules rules_;
    std::map<std::string, Attempt> attempts_;  // by login id
    std::map<std::string, int> tokens_;        // to the account each signs in
};

// Random lower-case hexadecimal text from the system's random source.
std::string random_hex(size_t bytes);

}  // namespace devservice
