/*
 * Looks up the built-in font files by name and registers them with the text system in a single
 * call, so success or failure is reported for the batch.
 */
#include "theme/fonts.h"

#include "embedded_assets_fonts.h"
#include "platform/log.h"
#include "ui/app.h"
#include "ui/text_system.h"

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
    // A name that isn't found is skipped without a message, leaving a shorter list.
    for (const char* name : kFiles)
        if (auto bytes = assets::fonts::find(name)) files.push_back(*bytes);
    return files;
}

bool load_fonts(ui::TextSystem& text_system, std::span<const std::span<const uint8_t>> files) {
    // The returned value is the failure, so an empty one means success.
    const auto failure = text_system.add_fonts(files);
    if (!failure) return true;
    platform::log_problem("velmora-desktop: couldn't load fonts: ", failure->text());
    return false;
}

// The result can be dropped because the failure has already been logged.
void load_fonts(ui::App& cx) { load_fonts(cx.text_system(), font_files()); }

}  // namespace theme
