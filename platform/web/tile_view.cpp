#include "platform/web/tile_view.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <vector>

// Qt exports this but declares it only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform::web {

namespace {

OpenTile entry = nullptr;

// The engine draws through Qt's global GL context, which must exist when its library loads.
// Qt would make it with the application if asked to at start, loading the whole GL stack for a
// program that may never show a tile; it is made here, with the first tile, instead.
void make_share_context() {
    if (QOpenGLContext::globalShareContext()) return;
    auto* context = new QOpenGLContext;  // lives as long as the program, as Qt's own would
    context->create();
    qt_gl_set_global_share_context(context);
}

std::vector<std::filesystem::path> places() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) out.push_back(self.parent_path() / "libvelmora_web.so");
#ifdef VELMORA_WEB_MODULE
    out.emplace_back(VELMORA_WEB_MODULE);
#endif
    return out;
}

OpenTile load(std::string* error) {
    if (entry) return entry;
    std::string why = "the web engine library is missing";
    for (const auto& path : places()) {
        if (!std::filesystem::exists(path)) continue;
        make_share_context();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* e = dlerror();
            why = e ? e : "the web engine library does not load";
            continue;
        }
        entry = reinterpret_cast<OpenTile>(dlsym(handle, kOpenTileSymbol));
        if (entry) return entry;
        why = "the web engine library has no entry point";
    }
    if (error) *error = why;
    return nullptr;
}

}  // namespace

std::unique_ptr<TileView> open_tile(TileOptions options, std::string* error) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        if (error) *error = "not on the main thread";
        return nullptr;
    }
    // The engine ends the whole process when its sandbox cannot start, as it cannot for root;
    // only a test or CI run as root turns the sandbox off, never the program.
    const char* no_sandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    if (geteuid() == 0 && !(no_sandbox && *no_sandbox)) {
        if (error) *error = "the web engine's sandbox does not run as root";
        return nullptr;
    }
    OpenTile open = load(error);
    if (!open) return nullptr;
    return std::unique_ptr<TileView>(open(&options, error));
}

bool engine_loaded() { return entry != nullptr; }

}  // namespace platform::web
