#pragma once

#include <dlfcn.h>

#include <string>

namespace platform {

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
