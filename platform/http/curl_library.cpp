/*
 * Opens libcurl at run time and hands out a table of its functions. The first call of curl_library
 * runs load, which opens the shared object, fills the table symbol by symbol and then runs
 * libcurl's global initialisation. The outcome, good or bad, sits in one static that later calls
 * read without loading again.
 */
#include "platform/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace platform::http::detail {

namespace {

struct Loaded {
    CurlLibrary library{};
    bool ok = false;
    std::string error;
};

template <class Fn>
bool find(void* handle, const char* name, Fn& into, std::string& error) {
    into = reinterpret_cast<Fn>(dlsym(handle, name));
    // Only the first miss is recorded: with curl_url and curl_free both absent the message stays
    // "libcurl lacks curl_url".
    if (!into && error.empty()) error = std::string("libcurl lacks ") + name;
    return into != nullptr;
}

Loaded load() {
    Loaded loaded;
    // The library stays open for the program's life: handles and threads may still use it at exit.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        loaded.error = std::string("couldn't load libcurl: ") + (why ? why : "not found");
        return loaded;
    }
    CurlLibrary& l = loaded.library;
    std::string& e = loaded.error;
    // The &= doesn't short-circuit, so the remaining symbols are still looked up after a miss; one
    // miss is enough to keep ok false and the table from callers.
    bool all = true;
    all &= find(handle, "curl_global_init", l.global_init, e);
    all &= find(handle, "curl_share_init", l.share_init, e);
    all &= find(handle, "curl_share_setopt", l.share_setopt, e);
    all &= find(handle, "curl_share_cleanup", l.share_cleanup, e);
    all &= find(handle, "curl_easy_init", l.easy_init, e);
    all &= find(handle, "curl_easy_cleanup", l.easy_cleanup, e);
    all &= find(handle, "curl_easy_reset", l.easy_reset, e);
    all &= find(handle, "curl_easy_setopt", l.easy_setopt, e);
    all &= find(handle, "curl_easy_perform", l.easy_perform, e);
    all &= find(handle, "curl_easy_getinfo", l.easy_getinfo, e);
    all &= find(handle, "curl_easy_strerror", l.easy_strerror, e);
    all &= find(handle, "curl_slist_append", l.slist_append, e);
    all &= find(handle, "curl_slist_free_all", l.slist_free_all, e);
    all &= find(handle, "curl_url", l.url, e);
    all &= find(handle, "curl_url_set", l.url_set, e);
    all &= find(handle, "curl_url_get", l.url_get, e);
    all &= find(handle, "curl_url_cleanup", l.url_cleanup, e);
    all &= find(handle, "curl_free", l.free, e);
    if (!all) return loaded;
    // Runs inside the call_once, so no caller can take easy_init from the table before the global
    // set-up has finished.
    if (l.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl couldn't start";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

}  // namespace

const CurlLibrary* curl_library(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace platform::http::detail
