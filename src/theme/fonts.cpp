#include "theme/fonts.h"

#include "embedded_assets_fonts.h"
#include "platform/log.h"

namespace theme {

std::vector<std::span<const uint8_t>> font_files() {
    static constexpr const char* kFiles[] = {
        "Comfortaa-Regular.ttf",
        "LibreFranklin-400Regular.ttf",
        "LibreFranklin-500Medium.ttf",
        "LibreFranklin-400Regular_Italic.ttf",
        "LibreFranklin-500Medium_Italic.ttf",
    };
    std::vector<std::span<const uint8_t>> files;
    for (const char* name : kFiles)
        if (auto bytes = assets::fonts::find(name)) files.push_back(*bytes);
    return files;
}

}  // namespace theme
