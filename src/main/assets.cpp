/*
 * Looks icons up in the embedded table by name; listing gives nothing.
 */
#include "main/assets.h"

#include "embedded_assets_icons.h"

std::optional<std::span<const unsigned char>> Assets::load(std::string_view path) {
    return assets::icons::find(path);
}

std::vector<std::string> Assets::list(std::string_view) { return {}; }
