#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ui/image.h"

namespace ui {

// What the clipboard holds, in order of preference: text, an image in the encoding it was put
// there in (its bytes as they came, never re-encoded), files by path.
struct ClipboardText {
    std::string text;
    bool operator==(const ClipboardText&) const = default;
};
struct ClipboardImage {
    ImagePtr image;  // with its format and original bytes
};
struct ClipboardPaths {
    std::vector<std::string> paths;
    bool operator==(const ClipboardPaths&) const = default;
};
using ClipboardEntry = std::variant<ClipboardText, ClipboardImage, ClipboardPaths>;

// The first text among the entries, if any.
std::optional<std::string> clipboard_text(const std::vector<ClipboardEntry>& entries);

}  // namespace ui
