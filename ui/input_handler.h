#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/events.h"
#include "ui/geometry.h"

namespace ui {

// A range of a text in UTF-16 code units, as the platform's input method counts.
struct Utf16Range {
    size_t start = 0, end = 0;
    bool operator==(const Utf16Range&) const = default;
};

// A selection in UTF-16: reversed when the caret is at its start.
struct Utf16Selection {
    Utf16Range range;
    bool reversed = false;
    bool operator==(const Utf16Selection&) const = default;
};

// What a text field registers with its window while it paints, keyed by its focus handle:
// typed text that no key binding takes, and the input method's composition, reach the focused
// one. Every range crossing this border is in UTF-16 code units; the field keeps bytes inside.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    // Replaces `range` (the marked text, else the selection, when none) with `text`, ending any
    // composition.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                       Window& window, App& app) = 0;

    // The text of `range`; `adjusted` receives the range actually used (ends moved inside the
    // text and off the middle of a character).
    virtual std::optional<std::string> text_for_range(Utf16Range, Utf16Range* adjusted, Window&,
                                                      App&) {
        (void)adjusted;
        return std::nullopt;
    }
    virtual std::optional<Utf16Selection> selected_text_range(Window&, App&) {
        return std::nullopt;
    }
    // The text being composed, if any.
    virtual std::optional<Utf16Range> marked_text_range(Window&, App&) { return std::nullopt; }
    // Ends the composition; its text stays.
    virtual void unmark_text(Window&, App&) {}
    // Replaces `range` (the marked text, else the selection, when none) with `text` and marks
    // it as being composed (no mark when it is empty); `selected`, relative to the new text,
    // places the selection (none: the caret after it).
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                                std::string_view text,
                                                std::optional<Utf16Range> selected, Window& window,
                                                App& app) {
        (void)selected;
        replace_text_in_range(range, text, window, app);
    }
    // Where the range is drawn, in window pixels, for the input method's candidate window.
    virtual std::optional<Bounds> bounds_for_range(Utf16Range, Window&, App&) {
        return std::nullopt;
    }
    // The UTF-16 offset of the character under a window point.
    virtual std::optional<size_t> character_index_for_point(Point, Window&, App&) {
        return std::nullopt;
    }
};

}  // namespace ui
