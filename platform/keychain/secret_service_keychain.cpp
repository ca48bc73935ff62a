// The keychain on Linux: items of the Secret Service (for example GNOME Keyring) on the session
// bus, reached through libsecret's synchronous calls.
#include <libsecret/secret.h>

#include "platform/keychain/keychain.h"

namespace platform {

namespace {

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
        const std::string s(service), a(account);
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", s.c_str(),
                                                    "account", a.c_str(), nullptr);
        if (error) {
            if (secret) secret_password_free(secret);
            return failed(error);
        }
        if (!secret) return {Status::NotFound, {}, {}};
        Answer answer{Status::Ok, std::string(secret), {}};
        secret_password_free(secret);  // wipes the copy libsecret made
        return answer;
    }

    Answer write(std::string_view service, std::string_view account,
                 std::string_view secret) override {
        const std::string s(service), a(account), value(secret);
        const std::string label = s + " (" + a + ")";
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
            "service", s.c_str(), "account", a.c_str(), nullptr);
        if (error || !stored) return failed(error);
        return {Status::Ok, {}, {}};
    }

    Answer remove(std::string_view service, std::string_view account) override {
        const std::string s(service), a(account);
        GError* error = nullptr;
        // False without an error means there was nothing to remove, which is what was asked.
        secret_password_clear_sync(schema(), nullptr, &error, "service", s.c_str(), "account",
                                   a.c_str(), nullptr);
        if (error) return failed(error);
        return {Status::Ok, {}, {}};
    }
};

}  // namespace

std::shared_ptr<Keychain> system_keychain() { return std::make_shared<SecretServiceKeychain>(); }

}  // namespace platform
