/*
 * Opens OpenSSL's libssl at run time, takes the functions needed from it and builds the one client
 * context the program shares. The first call of tls runs load, which goes from library to symbols
 * to context and marks the result good only at the very end. A failure on the way leaves its
 * reason in the same static, and later calls return that reason without trying again. Functions
 * needed just to build the context stay local to load, while the others go into the table.
 */
#include "platform/http/tls.h"
#include "platform/library.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform::http::detail {

namespace {

struct Loaded {
    Tls tls{};
    bool ok = false;
    std::string error;
};

// A folder of certificates each named by its subject's hash, which the library reads one at a time
// as chains need them.
bool hashed(const char* folder) {
    // With an error code passed in, a folder that can't be opened gives an empty range instead of
    // an exception, and the answer is false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const auto dot = name.find('.');
        // Eight lower-case hex digits, a dot and a number: 0a1b2c3d.0 has its dot at 8, ten
        // characters and only digits after the dot, so it matches. 0a1b2c3d.pem fails on the
        // digits, and 0a1b2c3d. on the length. One such name is enough to settle it.
        if (dot == 8 && name.size() > 9 && name.find_first_not_of("0123456789abcdef") == dot &&
            name.find_first_not_of("0123456789", dot + 1) == std::string::npos)
            return true;
    }
    return false;
}

Loaded load() {
    Loaded loaded;
    // The library stays open for the program's life: connections may still use it at exit.
    void* handle = platform::open_library("libssl.so.3", "the TLS library", loaded.error);
    if (!handle) return loaded;
    Tls& t = loaded.tls;
    std::string& e = loaded.error;
    // decltype only reads the declared type, so naming the functions here doesn't make the program
    // link against libssl.
    decltype(&::TLS_client_method) client_method = nullptr;
    decltype(&::SSL_CTX_new) ctx_new = nullptr;
    decltype(&::SSL_CTX_free) ctx_free = nullptr;
    // Setting the lowest protocol version is a macro over SSL_CTX_ctrl in OpenSSL's headers, with
    // no symbol of its own to look up.
    decltype(&::SSL_CTX_ctrl) ctx_ctrl = nullptr;
    decltype(&::SSL_CTX_set_verify) ctx_set_verify = nullptr;
    decltype(&::SSL_CTX_set_default_verify_paths) ctx_default_paths = nullptr;
    decltype(&::SSL_CTX_set_options) ctx_set_options = nullptr;
    decltype(&::SSL_CTX_load_verify_locations) ctx_load_locations = nullptr;
    decltype(&::X509_get_default_cert_dir) default_cert_dir = nullptr;
    bool all = true;
    all &= platform::take_symbol(handle, "the TLS library", "TLS_client_method", client_method, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_CTX_new", ctx_new, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_CTX_free", ctx_free, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_CTX_ctrl", ctx_ctrl, e);
    all &=
        platform::take_symbol(handle, "the TLS library", "SSL_CTX_set_verify", ctx_set_verify, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_CTX_set_default_verify_paths",
                                 ctx_default_paths, e);
    all &=
        platform::take_symbol(handle, "the TLS library", "SSL_CTX_set_options", ctx_set_options, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_CTX_load_verify_locations",
                                 ctx_load_locations, e);
    all &= platform::take_symbol(handle, "the TLS library", "X509_get_default_cert_dir",
                                 default_cert_dir, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_new", t.ssl_new, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_free", t.ssl_free, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_set_fd", t.set_fd, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_ctrl", t.ctrl, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_set1_host", t.set1_host, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_set_alpn_protos",
                                 t.set_alpn_protos, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_connect", t.connect, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_read", t.read, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_write", t.write, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_get_error", t.get_error, e);
    all &= platform::take_symbol(handle, "the TLS library", "SSL_get_verify_result",
                                 t.get_verify_result, e);
    all &= platform::take_symbol(handle, "the TLS library", "X509_verify_cert_error_string",
                                 t.verify_error_string, e);
    all &= platform::take_symbol(handle, "the TLS library", "ERR_get_error", t.err_get, e);
    all &= platform::take_symbol(handle, "the TLS library", "ERR_error_string_n", t.err_string, e);
    all &= platform::take_symbol(handle, "the TLS library", "ERR_clear_error", t.err_clear, e);
    if (!all) return loaded;

    SSL_CTX* context = ctx_new(client_method());
    if (!context) {
        loaded.error = "couldn't set up TLS";
        return loaded;
    }
    // In a client this makes the handshake fail when the peer's chain doesn't verify; the null
    // callback leaves OpenSSL's verdict as it is. The host name isn't covered by the context: it
    // is set on each session, for which the table has set1_host.
    ctx_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A server that closes without a TLS goodbye ends the stream; answers have their own framing
    // (a length or chunks) that tells a cut one apart.
    ctx_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The system's authorities from their hashed folder when there is one: the defaults would also
    // read the whole bundle of them into memory (about 1.4 MB).
    const char* folder = std::getenv("SSL_CERT_DIR");
    // SSL_CERT_DIR takes the place of the folder built into the library.
    if (!folder) folder = default_cert_dir();
    // The folder alone is used only when SSL_CERT_FILE is unset and the folder holds hashed names.
    // Otherwise the defaults apply, and they read both variables themselves, so a file the user
    // named still counts. OpenSSL treats a missing default location as success, so a machine
    // without authorities shows up at the handshake and not here.
    const bool trusted = !std::getenv("SSL_CERT_FILE") && folder && hashed(folder)
                             ? ctx_load_locations(context, nullptr, folder) == 1
                             : ctx_default_paths(context) == 1;
    if (ctx_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1 ||
        !trusted) {
        // The context isn't in the table yet, so it has to be freed here. Once stored below it is
        // kept for the program's life.
        ctx_free(context);
        loaded.error = "couldn't set up TLS";
        return loaded;
    }
    t.context = context;
    loaded.ok = true;
    return loaded;
}

}  // namespace

const Tls* tls(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    // Threads that make their first request at the same time wait here until one load has
    // finished, then read the same result.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.tls;
}

}  // namespace platform::http::detail
