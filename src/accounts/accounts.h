#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/json.h"
#include "api/login.h"
#include "api/read_error.h"
#include "platform/keychain/keychain.h"

// The user's sign-ins across runs, newest first, in one keychain item; or the one fixed sign-in
// that VELMORA_URL and VELMORA_API_KEY give, which is never written anywhere. Tokens are users'
// credentials: nothing here prints or logs them.
namespace accounts {

// The keychain item holding the compact JSON array of sign-ins.
inline constexpr std::string_view kService = "ai.velmora.desktop";
inline constexpr std::string_view kAccount = "login";

// Where the sign-ins live. Chosen at load and never changed afterwards.
enum class Storage {
    Keychain,     // the keychain item
    Unavailable,  // the item could not be read or understood: nothing is ever written, so an
                  // item this version cannot read is never overwritten
    Environment,  // the sign-in of the environment variables: nothing is read or written
};

namespace decode {
// The item's content: an array of sign-ins, else one sign-in object (a list of one).
api::Decoded<std::vector<api::Login>> saved(const api::Json& json);
}  // namespace decode

// `url` without its trailing "/" characters.
std::string_view without_trailing_slashes(std::string_view url);

class Accounts {
public:
    // The store for the service address `url` (given without a trailing "/"), read from the
    // user's keychain, or from `keychain` when one is given.
    static Accounts load(std::string url);
    static Accounts load(std::string url, std::shared_ptr<platform::Keychain> keychain);

    // Stores the list: true when stored or when there is nothing to store, false on failure.
    bool save();
    // Makes `login` the newest sign-in of its address and stores the list; false when the
    // keychain failed or is unavailable. The login's address must be `url` (trailing "/" aside)
    // and its did set. The environment's store keeps its one sign-in and answers true.
    bool select(api::Login login);
    // Drops the sign-ins of exactly that address and token from the list and tells how many went
    // (taken by value: it may be one of `logins`);
    // the caller saves.
    std::size_t forget(api::Login login);
    // The sign-ins of `url`, newest first.
    std::vector<api::Login> here() const;

    Storage storage = Storage::Unavailable;
    std::string url;
    std::vector<api::Login> logins;

private:
    std::shared_ptr<platform::Keychain> keychain_;
};

}  // namespace accounts
