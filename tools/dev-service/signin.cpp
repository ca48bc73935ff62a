/*
 * Carries a device sign-in from its start to a bearer token. start files an attempt under a login
 * id and hands out its secret and code; visit finds the attempt by its code and decides it; poll
 * needs the login id and the secret, reports the state and trades an approved attempt for a token.
 * Attempts, tokens and rules share one mutex. Polls and visits go by the rules in force at that
 * moment, while an attempt's lifetime is fixed when it starts.
 */
#include "signin.h"

#include <ctime>
#include <random>

namespace devservice {
namespace {

using Steady = std::chrono::steady_clock;

std::string code_text() {
    static const char kLetters[] = "BCDFGHJKLMNPQRSTVWXZ23456789";
    std::random_device random;
    std::string code;
    for (int i = 0; i < 8; ++i) {
        if (i == 4) code += '-';
        // The array's size counts the closing NUL, so 1 comes off to keep the index within the 28
        // real characters.
        code += kLetters[random() % (sizeof kLetters - 1)];
    }
    return code;
}

// The "Z" in the format is only true because gmtime_r gives UTC. The date is for the client's
// information: tokens_ doesn't store it, and a token ends through expire_tokens.
std::string in_thirty_days() {
    const std::time_t t = std::time(nullptr) + 30 * 24 * 3600;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

}  // namespace

// Two digits per byte, so 24 bytes become 48 characters.
std::string random_hex(size_t bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::random_device random;
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned v = random() & 0xFF;
        out += kHex[v >> 4];
        out += kHex[v & 15];
    }
    return out;
}

Json to_json(const SignInRules& r) {
    Json json{{"deny", r.deny}, {"expire", r.expire}, {"expiresIn", r.expires_in}};
    json["autoApproveAfter"] = r.auto_approve_after ? Json(*r.auto_approve_after) : Json();
    json["account"] = r.account + 1;
    return json;
}

// Keys left out take the defaults of SignInRules, not the rules in force. The first bad value ends
// the reading, and its message goes to `error` unless that is null.
std::optional<SignInRules> sign_in_rules_from_json(const Json& json, std::string* error) {
    auto fail = [&](const char* text) {
        if (error) *error = text;
        return std::nullopt;
    };
    if (!json.is_object()) return fail("sign-in rules must be a JSON object");
    SignInRules r;
    if (json.contains("autoApproveAfter") && !json["autoApproveAfter"].is_null()) {
        if (!json["autoApproveAfter"].is_number_integer() || json["autoApproveAfter"] < 0)
            return fail("\"autoApproveAfter\" must be a whole number from 0, or null");
        r.auto_approve_after = json["autoApproveAfter"].get<int>();
    }
    for (auto [key, field] : {std::pair{"deny", &r.deny}, std::pair{"expire", &r.expire}}) {
        if (!json.contains(key)) continue;
        if (!json[key].is_boolean()) return fail("\"deny\" and \"expire\" must be true or false");
        *field = json[key].get<bool>();
    }
    if (json.contains("account")) {
        // Read as 64 bits so that a huge number can't wrap into range: 4294967297 cut to 32 bits
        // would pass as 1.
        if (!json["account"].is_number_integer() || json["account"].get<int64_t>() < 1 ||
            json["account"].get<int64_t>() > 2)
            return fail("\"account\" must be 1 or 2");
        // Counted from 1 in the JSON but from 0 inside; to_json adds the 1 back.
        r.account = json["account"].get<int>() - 1;
    }
    if (json.contains("expiresIn")) {
        if (!json["expiresIn"].is_number() || json["expiresIn"].get<double>() <= 0)
            return fail("\"expiresIn\" must be a number of seconds above 0");
        r.expires_in = json["expiresIn"].get<double>();
    }
    return r;
}

void SignIns::set_rules(SignInRules rules) {
    std::lock_guard lock(mutex_);
    rules_ = rules;
}

SignInRules SignIns::rules() const {
    std::lock_guard lock(mutex_);
    return rules_;
}

Answer SignIns::start(const std::string& base_url) {
    std::lock_guard lock(mutex_);
    Attempt attempt;
    attempt.secret = random_hex(24);
    attempt.code = code_text();
    // expires_in may be a fraction, which the clock's whole ticks can't take without a cast; 0.5
    // becomes half a second.
    attempt.expires = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                          std::chrono::duration<double>(rules_.expires_in));
    const std::string login = "login-" + random_hex(8);
    Json answer{{"url", base_url + "/oauth/login/approve?code=" + attempt.code},
                {"login", login},
                {"secret", attempt.secret},
                {"code", attempt.code},
                {"expiresIn", rules_.expires_in}};
    // The move empties the attempt's strings, so the answer has to be built before it.
    attempts_.emplace(login, std::move(attempt));
    return ok(answer);
}

Answer SignIns::poll(const Json& body, const std::vector<Json>& accounts) {
    // A missing key reads as null, which fails the string test just like a value of the wrong
    // type.
    if (!body.is_object() || !body.value("login", Json()).is_string() ||
        !body.value("secret", Json()).is_string())
        return refuse(400, "InvalidRequest", "\"login\" and \"secret\" must be strings");
    std::lock_guard lock(mutex_);
    auto found = attempts_.find(body["login"].get<std::string>());
    if (found == attempts_.end())
        return refuse(404, "LoginNotFound", "That sign-in isn't known here.");
    Attempt& attempt = found->second;
    if (attempt.secret != body["secret"].get<std::string>())
        return refuse(403, "InvalidSecret", "That sign-in belongs to someone else.");
    // Tested before the state, so an approval that comes too late for the next poll is lost too.
    // The attempt is erased, and a further poll gets 404.
    if (rules_.expire || Steady::now() >= attempt.expires) {
        attempts_.erase(found);
        return refuse(410, "LoginExpired", "That sign-in link has expired.");
    }
    ++attempt.polls;
    // This poll is already counted, so 0 and 1 both approve on the first poll, and 3 leaves two
    // polls pending before the third decides.
    if (attempt.state == State::Pending && rules_.auto_approve_after &&
        attempt.polls >= std::max(1, *rules_.auto_approve_after)) {
        attempt.state = rules_.deny ? State::Denied : State::Approved;
        attempt.account = rules_.account;
    }
    switch (attempt.state) {
        case State::Pending:
            return ok(Json{{"status", "pending"}});
        case State::Denied:
            attempts_.erase(found);
            return ok(Json{{"status", "denied"},
                           {"message", "The sign-in was turned down in the browser."}});
        case State::Approved:
            break;
    }
    // Copied out first because `attempt` refers into the map and dangles after the erase.
    const size_t index = static_cast<size_t>(attempt.account);
    attempts_.erase(found);
    // visit stores whatever number it is given, so the range is checked here. A negative one
    // became a huge size_t and is refused as well.
    if (index >= accounts.size())
        return refuse(500, "InternalError", "the approved account isn't served here");
    const Json& account = accounts[index];
    const std::string token = "dev-" + random_hex(24);
    tokens_.emplace(token, static_cast<int>(index));
    return ok(Json{{"status", "done"},
                   {"did", account["did"]},
                   {"token", token},
                   {"handle", account["handle"]},
                   {"expiresAt", in_thirty_days()}});
}

// Attempts are keyed by login id, so the code is searched for one by one. A decided attempt is
// passed over, which makes a second visit with the same code answer none. An expired one stays in
// the map until a poll erases it.
std::optional<bool> SignIns::visit(const std::string& code, bool deny, std::optional<int> account) {
    std::lock_guard lock(mutex_);
    for (auto& [login, attempt] : attempts_) {
        if (attempt.code != code || attempt.state != State::Pending) continue;
        if (Steady::now() >= attempt.expires) return std::nullopt;
        // Reads as (deny || rules_.deny) ? Denied : Approved, so the deny rule overrules a visitor
        // who approves.
        attempt.state = deny || rules_.deny ? State::Denied : State::Approved;
        attempt.account = account.value_or(rules_.account);
        return attempt.state == State::Approved;
    }
    return std::nullopt;
}

bool SignIns::valid(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return tokens_.count(token) > 0;
}

// The optional keeps account 0 apart from an unknown token.
std::optional<int> SignIns::account_of(const std::string& token) const {
    std::lock_guard lock(mutex_);
    auto found = tokens_.find(token);
    if (found == tokens_.end()) return std::nullopt;
    return found->second;
}

// Attempts are left alone, so a sign-in under way can still end in a fresh token.
void SignIns::expire_tokens() {
    std::lock_guard lock(mutex_);
    tokens_.clear();
}

}  // namespace devservice
