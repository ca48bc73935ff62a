/*
 * Keeps the registered lookup in one function-local static; until one is set, loading any name
 * gives nullopt.
 */
#include "ui/assets.h"

#include <utility>

namespace ui {

namespace {

AssetSource& source() {
    static AssetSource s;
    return s;
}

}  // namespace

void set_asset_source(AssetSource s) { source() = std::move(s); }

std::optional<std::span<const unsigned char>> load_asset(std::string_view name) {
    if (!source()) return std::nullopt;
    return source()(name);
}

}  // namespace ui
