#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "input/layout.h"
#include "input/text_state.h"
#include "ui/geometry.h"

namespace input {

// A text input is one to five visual lines high; past five its text scrolls.
inline constexpr size_t kMaxVisibleLines = 5;

// One stretch of the displayed text: underlined while it is being composed.
struct RunSpan {
    size_t start = 0, end = 0;
    bool underline = false;
    bool operator==(const RunSpan&) const = default;
};

// What the input shows: its content, or the placeholder when the content is empty.
struct Display {
    std::shared_ptr<const std::string> text;
    bool placeholder = false;
    std::vector<RunSpan> runs;  // cover the text in order, none empty
};
Display display_of(const TextState& state);

// The height of an input whose text shapes into `visual_lines` lines.
float input_height(size_t visual_lines, float line_height);

// What one frame draws, in window coordinates.
struct FramePlan {
    std::vector<ui::Bounds> selection;
    std::optional<ui::Bounds> caret;  // only without a selection
    float scroll = 0;
    ui::Point text_origin;
};

// Scrolls the caret's line into view and places the selection and the caret.
FramePlan plan_frame(const TextState& state, const Layout& layout, ui::Bounds bounds, float zoom);

// Whether a new frame shows a different number of lines than the stored one (the input then
// asks for one more frame to take its new height).
bool line_count_changed(const std::optional<Layout>& stored, const Layout& fresh);

}  // namespace input
