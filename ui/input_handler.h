#pragma once

#include <optional>
#include <string_view>

#include "ui/events.h"

namespace ui {

// A range of a text in UTF-16 code units, as the platform's input method counts.
struct Utf16Range {
    size_t start = 0, end = 0;
    bool operator==(const Utf16Range&) const = default;
};

// What a text field registers with its window while it paints, keyed by its focus handle:
// typed text that no key binding takes reaches the focused one.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    // Replaces `range` (the selection when none) with `text`.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                       Window& window, App& app) = 0;
};

}  // namespace ui
