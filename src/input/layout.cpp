/*
 * Converts between byte offsets in the shaped text and points relative to the layout's top-left
 * corner. Both directions walk the hard lines in order, adding up block heights, and leave the
 * position within a line to its ShapedLine. The last line takes whatever lies beyond the text.
 */
#include "input/layout.h"

#include <algorithm>

namespace input {

namespace {

float block_height(const Layout& layout, const Layout::Line& line) {
    return layout.line_height * static_cast<float>(line.wrapped->wrap_count() + 1);
}

}  // namespace

size_t Layout::visual_line_count() const {
    size_t count = 0;
    for (const auto& line : lines) count += line.wrapped->wrap_count() + 1;
    // A layout without lines still counts as one row, so its height stays that of a line.
    return std::max<size_t>(count, 1);
}

ui::Point Layout::position(size_t index) const {
    if (lines.empty()) return {0, 0};
    float y0 = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        const size_t len = line.wrapped->len();
        // The end of a line belongs to that line: after "ab" at start 0, index 2 is its end and
        // index 3 starts the next line.
        if (index <= line.start + len || k + 1 == lines.size()) {
            const size_t local = std::min(index < line.start ? 0 : index - line.start, len);
            const auto p = line.wrapped->position_for_index(local, line_height);
            if (!p) return {0, y0};
            return {p->x, y0 + p->y};
        }
        y0 += block_height(*this, line);
    }
    return {0, 0};
}

size_t Layout::index_at(ui::Point point) const {
    if (lines.empty()) return 0;
    float y0 = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line& line = lines[k];
        const float block = block_height(*this, line);
        if (point.y < y0 + block || k + 1 == lines.size()) {
            // Stops one scale unit short of the block's bottom, so a point on the lower edge stays
            // in the last row. The inner max keeps the upper bound from falling below zero, which
            // clamp requires.
            const float local_y = std::clamp(point.y - y0, 0.0f, std::max(0.0f, block - scale));
            const size_t i = line.wrapped->closest_index({point.x, local_y}, line_height);
            return line.start + std::min(i, line.wrapped->len());
        }
        y0 += block;
    }
    return 0;
}

}  // namespace input
