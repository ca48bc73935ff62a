/*
 * Works out what an input shows in a frame without drawing anything: the text with its underlined
 * runs, the height, and the scroll, selection and caret positions. Rectangles come out in the
 * coordinates of the given bounds, already shifted by the scroll.
 */
#include "input/frame_plan.h"

#include <algorithm>

namespace input {

Display display_of(const TextState& state) {
    Display d;
    d.placeholder = state.content->empty();
    d.text = d.placeholder ? state.placeholder : state.content;
    const size_t n = d.text->size();
    auto add = [&](size_t start, size_t end, bool underline) {
        if (end > start) d.runs.push_back({start, end, underline});
    };
    // The marked range is held within the text, and `add` drops empty runs, so marking the whole
    // text gives a single underlined run.
    if (state.marked_range && !d.placeholder) {
        const size_t s = std::min(state.marked_range->start, n);
        const size_t e = std::clamp(state.marked_range->end, s, n);
        add(0, s, false);
        add(s, e, true);
        add(e, n, false);
    } else {
        add(0, n, false);
    }
    return d;
}

float input_height(size_t visual_lines, float line_height) {
    return line_height * static_cast<float>(std::clamp<size_t>(visual_lines, 1, kMaxVisibleLines));
}

FramePlan plan_frame(const TextState& state, const Layout& layout, ui::Bounds bounds, float zoom) {
    const float h = layout.line_height;
    const float width = bounds.size.width;
    auto position = [&](size_t i) {
        // An empty input shows its placeholder, so the caret stays at the origin whatever the
        // layout holds.
        return state.content->empty() ? ui::Point{0, 0} : layout.position(i);
    };
    FramePlan plan;
    const ui::Point c = position(state.cursor_offset());
    float s = state.scroll_offset;
    // Scrolls just far enough to show the caret's line. With lines of 20, a height of 60 and the
    // caret at y = 80, a scroll of 0 becomes 40.
    if (c.y < s) s = c.y;
    if (c.y + h > s + bounds.size.height) s = c.y + h - bounds.size.height;
    // Keeps the scroll from passing the end after text was removed.
    s = std::min(std::max(s, 0.0f), std::max(layout.total_height() - bounds.size.height, 0.0f));
    plan.scroll = s;
    plan.text_origin = {bounds.origin.x, bounds.origin.y - s};
    const ui::Point o = plan.text_origin;
    auto rect = [&](float x, float y, float w) { return ui::Bounds{{o.x + x, o.y + y}, {w, h}}; };
    const ByteRange r = state.selected_range;
    if (r.start < r.end) {
        const ui::Point p = position(r.start), q = position(r.end);
        // Across rows, the first runs to the right edge, middle ones are full width and the last
        // stops at q.x.
        if (p.y != q.y) {
            plan.selection.push_back(rect(p.x, p.y, width - p.x));
            for (float row = p.y + h; row < q.y; row += h)
                plan.selection.push_back(rect(0, row, width));
            plan.selection.push_back(rect(0, q.y, q.x));
        } else {
            plan.selection.push_back(rect(p.x, p.y, q.x - p.x));
        }
    } else {
        plan.caret = rect(c.x, c.y, 2 * zoom);
    }
    return plan;
}

// Without a stored layout the answer is true, so the first one counts as a change.
bool line_count_changed(const std::optional<Layout>& stored, const Layout& fresh) {
    return !stored || stored->visual_line_count() != fresh.visual_line_count();
}

}  // namespace input
