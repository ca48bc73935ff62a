/*
 * Walks the entries in order and copies out the first text, passing over images and paths.
 */
#include "ui/clipboard.h"

namespace ui {

std::optional<std::string> clipboard_text(const std::vector<ClipboardEntry>& entries) {
    for (const ClipboardEntry& e : entries) {
        if (const auto* t = std::get_if<ClipboardText>(&e)) return t->text;
    }
    return std::nullopt;
}

}  // namespace ui
