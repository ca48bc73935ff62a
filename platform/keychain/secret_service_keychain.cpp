// The keychain on Linux: items of the Secret Service (for example GNOME Keyring) on the session
// bus, reached through libsecret's synchronous calls. libsecret and the GIO it brings are opened
// by the first call, not loaded with the program.
#include <libsecret/secret.h>

#include <mutex>

#include "platform/keychain/keychain.h"
#include "platform/library.h"

namespace platform {

namespace {

struct Library {
    gchar* (*lookup)(const SecretSchema*, GCancellable*, GError**, ...);
    gboolean (*store)(const SecretSchema*, const gchar*, const gchar*, const gchar*, GCancellable*,
                      GError**, ...);
    gboolean (*clear)(const SecretSchema*, GCancellable*, GError**, ...);
    void (*free)(gchar*);
};

struct Loaded {
    Library library{};
    std::string error;  // empty once loaded
};

// Null with the reason in `error` when libsecret can't be loaded. It stays open for the
// program's life: its GDBus worker thread may outlive any one call.
const Library* library(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] {
        void* handle = platform::open_library("libsecret-1.so.0", "libsecret", loaded.error);
        if (!handle) return;
        platform::take_symbol(handle, "libsecret", "secret_password_lookup_sync",
                              loaded.library.lookup, loaded.error);
        platform::take_symbol(handle, "libsecret", "secret_password_store_sync",
                              loaded.library.store, loaded.error);
        platform::take_symbol(handle, "libsecret", "secret_password_clear_sync",
                              loaded.library.clear, loaded.error);
        platform::take_symbol(handle, "libsecret", "secret_password_free", loaded.library.free,
                              loaded.error);
    });
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

// Items are told apart by two attributes, like the generic passwords they stand for.
const SecretSchema* schema() {
    static const SecretSchema kSchema = {
        "desktop.keychain.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &kSchema;
}

// Takes over a GError and turns it into a failed answer.
Keychain::Answer failed(GError* error) {
    std::string message = error && error->message ? error->message : "the keychain refused";
    if (error) g_error_free(error);
    return {Keychain::Status::Failed, {}, std::move(message)};
}

class SecretServiceKeychain final : public Keychain {
public:
    Answer read(std::string_view service, std::string_view account) override {
        std::string missing;
        const Library* secret_service = library(missing);
        if (!secret_service) return {Status::Failed, {}, missing};
        const std::string s(service), a(account);
        GError* error = nullptr;
        gchar* secret = secret_service->lookup(schema(), nullptr, &error, "service", s.c_str(),
                                               "account", a.c_str(), nullptr);
        if (error) {
            if (secret) secret_service->free(secret);
            return failed(error);
        }
        if (!secret) return {Status::NotFound, {}, {}};
        Answer answer{Status::Ok, std::string(secret), {}};
        secret_service->free(secret);  // wipes the copy libsecret made
        return answer;
    }

    Answer write(std::string_view service, std::string_view account,
                 std::string_view secret) override {
        std::string missing;
        const Library* secret_service = library(missing);
        if (!secret_service) return {Status::Failed, {}, missing};
        const std::string s(service), a(account), value(secret);
        const std::string label = s + " (" + a + ")";
        GError* error = nullptr;
        const gboolean stored = secret_service->store(
            schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
            "service", s.c_str(), "account", a.c_str(), nullptr);
        if (error || !stored) return failed(error);
        return {Status::Ok, {}, {}};
    }

    Answer remove(std::string_view service, std::string_view account) override {
        std::string missing;
        const Library* secret_service = library(missing);
        if (!secret_service) return {Status::Failed, {}, missing};
        const std::string s(service), a(account);
        GError* error = nullptr;
        // False without an error means there was nothing to remove, which is what was asked.
        secret_service->clear(schema(), nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                              nullptr);
        if (error) return failed(error);
        return {Status::Ok, {}, {}};
    }
};

}  // namespace

std::shared_ptr<Keychain> system_keychain() { return std::make_shared<SecretServiceKeychain>(); }

}  // namespace platform
