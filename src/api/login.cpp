#include "api/login.h"

namespace api {

const Record<Login>& Login::record() {
    static const Record<Login> r{
        "Login",
        {
            api::text("url", &Login::url, Required),
            api::text("did", &Login::did, Default),
            api::text("token", &Login::token, Required),
            api::text("handle", &Login::handle, Required),
            api::text("expiresAt", &Login::expires_at, Default),
        },
    };
    return r;
}

Json Login::to_json() const {
    Json out = Json::object();
    out["url"] = url;
    out["did"] = did;
    out["token"] = token;
    out["handle"] = handle;
    out["expiresAt"] = expires_at;
    return out;
}

std::string Login::to_text() const {
    // Texts read from JSON are valid UTF-8; anything else is replaced rather than thrown over.
    return to_json().dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace api
