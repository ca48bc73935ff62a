#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The program's built-in icons, handed to the UI framework by file name.
class Assets {
public:
    // The bytes of the icon whose file name is exactly `path`; they live as long as the process.
    static std::optional<std::span<const unsigned char>> load(std::string_view path);

    // Icons are only ever asked for by name: no prefix lists anything.
    static std::vector<std::string> list(std::string_view prefix);
};
