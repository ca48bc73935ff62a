/*
 * Turns a selection into the bytes to copy, sorting its two ends first, so that a backward drag
 * from 9 to 4 gives bytes 4 to 8.
 */
#include <algorithm>

#include "input/editing/offsets.h"
#include "markdown/selection.h"

namespace markdown {

std::optional<std::string> selected_text(const Selection& selection) {
    if (!selection.text) return std::nullopt;
    const std::size_t start = std::min(selection.anchor, selection.head);
    const std::size_t end = std::max(selection.anchor, selection.head);
    if (end <= start) return std::nullopt;
    const std::string& text = *selection.text;
    // The size is tested first, which keeps offsets past the end out of the boundary checks.
    if (end > text.size() || !input::editing::is_char_boundary(text, start) ||
        !input::editing::is_char_boundary(text, end))
        return std::string();
    return text.substr(start, end - start);
}

}  // namespace markdown
