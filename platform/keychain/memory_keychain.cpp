/*
 * Keeps secrets in a map keyed by service and account, with one mutex guarding the map, the
 * counters and the failure text. Reads, writes and removes count themselves first, then answer
 * with the set failure, if any, and only then touch the items.
 */
#include "platform/keychain/keychain.h"

namespace platform {

namespace {

std::pair<std::string, std::string> key(std::string_view service, std::string_view account) {
    return {std::string(service), std::string(account)};
}

Keychain::Answer failed(const std::string& error) { return {Keychain::Status::Failed, {}, error}; }

}  // namespace

Keychain::Answer MemoryKeychain::read(std::string_view service, std::string_view account) {
    std::lock_guard guard(lock_);
    ++reads_;
    // Checked before the lookup, so a set failure hides even a missing item.
    if (!failure_.empty()) return failed(failure_);
    auto found = items_.find(key(service, account));
    if (found == items_.end()) return {Status::NotFound, {}, {}};
    return {Status::Ok, found->second, {}};
}

Keychain::Answer MemoryKeychain::write(std::string_view service, std::string_view account,
                                       std::string_view secret) {
    std::lock_guard guard(lock_);
    ++changes_;
    if (!failure_.empty()) return failed(failure_);
    items_[key(service, account)] = std::string(secret);
    return {Status::Ok, {}, {}};
}

Keychain::Answer MemoryKeychain::remove(std::string_view service, std::string_view account) {
    std::lock_guard guard(lock_);
    ++changes_;
    if (!failure_.empty()) return failed(failure_);
    // Erasing an absent key does nothing, so the answer is Ok either way.
    items_.erase(key(service, account));
    return {Status::Ok, {}, {}};
}

void MemoryKeychain::fail_with(std::string error) {
    std::lock_guard guard(lock_);
    failure_ = std::move(error);
}

int MemoryKeychain::reads() const {
    std::lock_guard guard(lock_);
    return reads_;
}

int MemoryKeychain::changes() const {
    std::lock_guard guard(lock_);
    return changes_;
}

// Looks past a set failure and isn't counted, so checking the contents leaves reads() unchanged.
bool MemoryKeychain::contains(std::string_view service, std::string_view account) const {
    std::lock_guard guard(lock_);
    return items_.contains(key(service, account));
}

}  // namespace platform
