#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// Generic password items of the user's keychain, named by (service, account).
//
// Every answer is a value: a keychain that is missing, locked or refusing is reported as
// `Failed` with the system's message, never as a crash. Messages never carry the secret.
class Keychain {
public:
    enum class Status {
        Ok,        // read: the secret is in `secret`; write, remove: done
        NotFound,  // read only: there is no such item
        Failed,    // the keychain could not be reached or refused; see `error`
    };

    struct Answer {
        Status status = Status::Failed;
        std::string secret;  // read with Ok only
        std::string error;   // Failed only

        bool ok() const { return status == Status::Ok; }
    };

    virtual ~Keychain() = default;

    virtual Answer read(std::string_view service, std::string_view account) = 0;
    // Creates the item or replaces its secret.
    virtual Answer write(std::string_view service, std::string_view account,
                         std::string_view secret) = 0;
    // Removing an item that does not exist counts as done.
    virtual Answer remove(std::string_view service, std::string_view account) = 0;
};

// The user's keychain: the Secret Service of the session bus on Linux. Opening never blocks and
// never fails; the first call connects.
std::shared_ptr<Keychain> system_keychain();

// A keychain held in memory, for tests and for places without a keychain. `fail_with` makes every
// later call fail with that message until it is cleared with an empty text.
class MemoryKeychain final : public Keychain {
public:
    Answer read(std::string_view service, std::string_view account) override;
    Answer write(std::string_view service, std::string_view account,
                 std::string_view secret) override;
    Answer remove(std::string_view service, std::string_view account) override;

    void fail_with(std::string error);
    // How many reads, and how many writes and removes, reached the store (failed ones included).
    int reads() const;
    int changes() const;
    bool contains(std::string_view service, std::string_view account) const;

private:
    mutable std::mutex lock_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> items_;
    std::string failure_;
    int reads_ = 0;
    int changes_ = 0;
};

}  // namespace platform
