#pragma once

#include <dlfcn.h>

#include <string>

namespace platform {

// Opens a library at first use; null with "couldn't load {what}: {reason}" in `error`.
inline void* open_library(const char* file, const char* what, std::string& error) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = std::string("couldn't load ") + what + ": " + (why ? why : "not found");
    }
    return handle;
}

// Takes `name` from a library opened with dlopen at first use. The first symbol missing sets
// `error` ("{library} lacks {name}"), so a library of the wrong version is reported by its
// first gap.
template <class Fn>
bool take_symbol(void* handle, const char* library, const char* name, Fn& into,
                 std::string& error) {
    into = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!into && error.empty()) error = std::string(library) + " lacks " + name;
    return into != nullptr;
}

}  // namespace platform
