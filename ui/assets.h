#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace ui {

// Where elements find files by name (SVG icons): the application registers a lookup over what
// it carries, usually its embedded files. The bytes must outlive the program's frames.
using AssetSource = std::function<std::optional<std::span<const unsigned char>>(std::string_view)>;

void set_asset_source(AssetSource source);
std::optional<std::span<const unsigned char>> load_asset(std::string_view name);

}  // namespace ui
