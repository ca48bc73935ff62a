/*
 * Keeps the sign-ins as a list in memory and moves it to and from one keychain item. load settles
 * the storage mode from the environment or from how the keychain read went, and save obeys that
 * mode. select puts a login in front, drops those it replaces and saves, while forget only edits
 * the list. Position is the only record of age, so every edit has to keep the order.
 */
#include "accounts/accounts.h"

#include <cassert>
#include <cstdlib>
#include <optional>
#include <utility>

#include "api/record.h"

namespace accounts {

namespace {

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            length = 2, value = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3, value = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4, value = c & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
            return false;
        }
        // Refuses a sequence cut off by the end of the text before its missing bytes are read.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            value = (value << 6) | (next & 0x3f);
        }
        // Indexed by length: the smallest value that needs that many bytes. C0 AF decodes to 0x2F,
        // which is below 0x80, so this two-byte form of "/" is refused.
        static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

// An unset variable and one with invalid UTF-8 both count as absent; one set to nothing gives an
// empty string.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Trims only the login's address, so url must already be without trailing slashes or nothing
// matches it.
bool same_address(const api::Login& login, std::string_view url) {
    return without_trailing_slashes(login.url) == url;
}

}  // namespace

namespace decode {

// When neither form can be read, the error returned is that of the single-object attempt.
api::Decoded<std::vector<api::Login>> saved(const api::Json& json) {
    auto list = api::read_list<api::Login>(json);
    if (list) return list;
    auto one = api::read<api::Login>(json);
    if (!one) return api::unexpected(std::move(one).error());
    return std::vector<api::Login>{std::move(*one)};
}

}  // namespace decode

std::string_view without_trailing_slashes(std::string_view url) {
    while (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return url;
}

Accounts Accounts::load(std::string url) {
    return load(std::move(url), platform::system_keychain());
}

Accounts Accounts::load(std::string url, std::shared_ptr<platform::Keychain> keychain) {
    Accounts store;
    store.url = std::move(url);
    // Set, even to empty text, both variables stand for one fixed sign-in.
    const auto service = variable("VELMORA_URL");
    auto key = variable("VELMORA_API_KEY");
    // With only one of the two set, that one is ignored and the keychain is used.
    if (service && key) {
        store.storage = Storage::Environment;
        store.logins.push_back(api::Login{store.url, "", std::move(*key), "", ""});
        return store;
    }
    // storage is still Unavailable here and becomes Keychain only once the item is known to be
    // missing or has been read in full. Each early return in between leaves a store whose save
    // refuses.
    store.keychain_ = std::move(keychain);
    if (!store.keychain_) return store;  // unavailable

    auto item = store.keychain_->read(kService, kAccount);
    if (item.status == platform::Keychain::Status::NotFound) {
        store.storage = Storage::Keychain;
        return store;
    }
    if (item.status != platform::Keychain::Status::Ok) return store;
    auto json = api::parse_json(item.secret);
    if (!json) return store;
    auto list = decode::saved(*json);
    if (!list) return store;
    store.storage = Storage::Keychain;
    store.logins = std::move(*list);
    return store;
}

bool Accounts::save() {
    switch (storage) {
        case Storage::Environment:
            return true;
        case Storage::Unavailable:
            return false;
        case Storage::Keychain:
            break;
    }
    // An empty list removes the item, so the next load takes the NotFound path and starts empty.
    if (logins.empty()) return keychain_->remove(kService, kAccount).ok();
    api::Json list = api::Json::array();
    for (const auto& login : logins) list.push_back(login.to_json());
    std::string text;
    // dump throws on text that is not valid UTF-8. Nothing has been written by then, so the stored
    // item keeps its previous content.
    try {
        // Strict: a credential is stored as it is or not at all.
        text = list.dump();
    } catch (const api::Json::exception&) {
        return false;
    }
    return keychain_->write(kService, kAccount, text).ok();
}

bool Accounts::select(api::Login login) {
    // The environment's sign-in is fixed; its login may carry no did.
    if (storage == Storage::Environment) return true;
    const bool fits = same_address(login, url) && !login.did.empty();
    assert(fits && "a sign-in of another address, or without a did");
    if (!fits) return false;

    // Looks only at the first login of this address. An equal one further down still has to move
    // to the front, so it does not count as stored.
    for (const auto& saved : logins) {
        if (!same_address(saved, url)) continue;
        // Already the newest sign-in of this address: nothing to store.
        if (saved == login) return storage != Storage::Unavailable;
        break;
    }
    // Replaces the account's earlier sign-in, whose token may differ, and any entry holding the
    // same token. Other accounts at this address stay.
    std::erase_if(logins, [&](const api::Login& saved) {
        return same_address(saved, url) && (saved.did == login.did || saved.token == login.token);
    });
    // The list in memory keeps this change even when save fails.
    logins.insert(logins.begin(), std::move(login));
    return save();
}

std::size_t Accounts::forget(api::Login login) {
    return std::erase_if(logins, [&](const api::Login& saved) {
        return saved.url == login.url && saved.token == login.token;
    });
}

std::vector<api::Login> Accounts::here() const {
    std::vector<api::Login> found;
    for (const auto& login : logins) {
        if (same_address(login, url)) found.push_back(login);
    }
    return found;
}

}  // namespace accounts
