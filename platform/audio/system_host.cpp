#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/audio/audio.h"
#include "platform/log.h"

namespace platform::audio {

namespace {

// Stands in when the audio module is missing: there is no microphone to be had.
class NoHost final : public Host {
public:
    std::unique_ptr<Device> default_input() override { return nullptr; }
};

std::shared_ptr<Host> load() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error) {
        log_problem("velmora: couldn't load the audio module: ", error.message());
        return std::make_shared<NoHost>();
    }
    // Installed beside the program: lib/ next to the program's own folder.
    const fs::path module = executable.parent_path().parent_path() / "lib" / "velmora-audio.so";
    // Kept open for the program's life: the audio thread runs in it until the program ends.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Make = Host* (*)();
    Make make = handle ? reinterpret_cast<Make>(dlsym(handle, "velmora_audio_host")) : nullptr;
    if (!make) {
        const char* why = dlerror();
        log_problem("velmora: couldn't load the audio module: ", why ? why : module.string());
        return std::make_shared<NoHost>();
    }
    return std::shared_ptr<Host>(make());
}

}  // namespace

std::shared_ptr<Host> system_host() {
    static std::once_flag once;
    static std::shared_ptr<Host> host;
    std::call_once(once, [] { host = load(); });
    return host;
}

}  // namespace platform::audio
