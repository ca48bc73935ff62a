#pragma once

// Private to platform/http: libcurl, opened when the first request needs it rather than loaded
// with the program, so that its TLS, DNS and protocol libraries stay off the start-up path.

#include <curl/curl.h>

#include <string>

namespace platform::http::detail {

struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURLSH* (*share_init)();
    CURLSHcode (*share_setopt)(CURLSH*, CURLSHoption, ...);
    CURLSHcode (*share_cleanup)(CURLSH*);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU*, CURLUPart, const char*, unsigned int);
    CURLUcode (*url_get)(const CURLU*, CURLUPart, char**, unsigned int);
    void (*url_cleanup)(CURLU*);
    void (*free)(void*);
};

// The library, opened and initialised once; null when it can't be loaded, with the reason in
// `error`.
const CurlLibrary* curl_library(std::string& error);

}  // namespace platform::http::detail
