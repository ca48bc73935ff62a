#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/text_system.h"

namespace input {

// One hard line of text as the text system shaped and wrapped it; offsets are bytes within it.
class ShapedLine {
public:
    virtual ~ShapedLine() = default;
    virtual size_t len() const = 0;
    virtual size_t wrap_count() const = 0;
    // x and the top of the visual row (rows are line_height apart) of a byte index.
    virtual std::optional<ui::Point> position_for_index(size_t index, float line_height) const = 0;
    // The byte index closest to a point inside the line's block.
    virtual size_t closest_index(ui::Point point, float line_height) const = 0;
};

// The shaped text of one frame: the hard lines between line feeds, in order.
struct Layout {
    struct Line {
        size_t start = 0;
        std::shared_ptr<const ShapedLine> wrapped;
    };
    std::vector<Line> lines;
    std::shared_ptr<const std::string> text;  // what was shaped: the content or the placeholder
    float line_height = 0;
    float scale = 1;  // the UI scale factor when it was shaped
    // How it was shaped when that was in one plain run: what the next layout must match to take
    // its lines over.
    struct Shaping {
        ui::Font font;
        float font_size = 0, line_height = 0, wrap_width = 0;
        ui::Hsla color;
        bool operator==(const Shaping&) const = default;
    };
    std::optional<Shaping> shaping;

    size_t visual_line_count() const;
    float total_height() const { return line_height * static_cast<float>(visual_line_count()); }
    // Position of a byte index relative to the layout's top-left corner.
    ui::Point position(size_t index) const;
    // The byte index closest to a point relative to the layout's top-left corner.
    size_t index_at(ui::Point point) const;
};

}  // namespace input
