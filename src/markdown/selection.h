#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace markdown {

// The application-wide selection of rendered Markdown: the key of the text element it lies in,
// that element's whole text, and where it was started (anchor) and where it ends now (head),
// as byte offsets into that text. One element holds it at a time.
struct Selection {
    std::optional<std::string> key;  // absent: nothing is selected
    bool dragging = false;           // a single-click drag is under way
    std::optional<std::string> text;
    std::size_t anchor = 0;
    std::size_t head = 0;

    bool holds() const { return text.has_value(); }
    void clear() {
        key.reset();
        dragging = false;
        text.reset();
        anchor = head = 0;
    }
};

// The selected bytes to copy: nothing for an empty selection, the empty text when the range
// leaves the text or cuts a character in two.
std::optional<std::string> selected_text(const Selection& selection);

}  // namespace markdown
