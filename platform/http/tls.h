#pragma once

// Private to platform/http: OpenSSL, opened by the first https request rather than loaded with the
// program, so that its libraries stay off the start-up path and out of a program that only
// speaks plain HTTP.

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace platform::http::detail {

struct Tls {
    decltype(&::SSL_new) ssl_new;
    decltype(&::SSL_free) ssl_free;
    decltype(&::SSL_set_fd) set_fd;
    decltype(&::SSL_ctrl) ctrl;
    decltype(&::SSL_set1_host) set1_host;
    decltype(&::SSL_set_alpn_protos) set_alpn_protos;
    decltype(&::SSL_connect) connect;
    decltype(&::SSL_read) read;
    decltype(&::SSL_write) write;
    decltype(&::SSL_get_error) get_error;
    decltype(&::SSL_get_verify_result) get_verify_result;
    decltype(&::X509_verify_cert_error_string) verify_error_string;
    decltype(&::ERR_get_error) err_get;
    decltype(&::ERR_error_string_n) err_string;
    decltype(&::ERR_clear_error) err_clear;
    // One client context for the whole program: peers verified against the system's trust
    // store (or SSL_CERT_FILE / SSL_CERT_DIR when set), TLS 1.2 at least.
    SSL_CTX* context;
};

// The library and its context, made once; null when they can't be, with the reason in `error`.
const Tls* tls(std::string& error);

}  // namespace platform::http::detail
