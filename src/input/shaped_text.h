#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/frame_plan.h"
#include "input/layout.h"
#include "ui/color.h"
#include "ui/text_system.h"

namespace input {

// A hard line shaped by the window's text system.
class TextSystemLine final : public ShapedLine {
public:
    explicit TextSystemLine(ui::ShapedLinePtr line) : line_(std::move(line)) {}
    size_t len() const override { return line_->len(); }
    size_t wrap_count() const override { return line_->wrap_count(); }
    std::optional<ui::Point> position_for_index(size_t index, float) const override {
        return line_->position_for_index(index);
    }
    size_t closest_index(ui::Point point, float) const override {
        return line_->index_for_position(point).index;
    }
    const ui::ShapedLinePtr& line() const { return line_; }

private:
    ui::ShapedLinePtr line_;
};

// How the displayed text looks: the inherited font and colour, and the placeholder's colour.
struct TextLook {
    ui::Font font;
    float font_size = 16;
    float line_height = 20;
    ui::Hsla color;
    ui::Hsla placeholder_color;
    float zoom = 1;
};

// Shapes what the input displays, wrapped at `wrap_width`. The hard lines of `previous` that
// an edit left alone are taken over when it was shaped the same way, so typing reshapes only the
// line it changes. A failure to shape gives no lines.
Layout shape_layout(ui::TextSystem& text_system, const Display& display, const TextLook& look,
                    float wrap_width, const Layout* previous = nullptr);

}  // namespace input
