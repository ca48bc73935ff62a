#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/layout.h"
#include "ui/text_system.h"

namespace markdown {

// Where a text was drawn last, kept for the mouse handlers of its element: the byte nearest to
// a point. Empty until the text is first painted.
class TextLayout {
public:
    std::size_t index_at(ui::Point window_point) const;

    struct Line {
        ui::ShapedLinePtr shaped;
        std::size_t start = 0;  // byte of the whole text where this hard line starts
        float top = 0;          // from the text's top
    };
    ui::Bounds bounds;
    std::vector<Line> lines;
    std::size_t length = 0;
    float line_height = 0;
};

// A text leaf in runs of its own (fonts, colours, backgrounds, lines), wrapped at its width
// unless the inherited style says nowrap. It records where it drew into `layout`.
class RichText : public ui::Element, public ui::Measurer {
public:
    RichText(std::shared_ptr<const std::string> text, std::vector<ui::TextRun> runs,
             std::shared_ptr<TextLayout> layout);

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds bounds, ui::ElementContext& cx) override;

    ui::Size measure(std::optional<float> known_width, std::optional<float> known_height,
                     ui::AvailableSpace width, ui::AvailableSpace height) override;
    std::optional<float> baseline(ui::Size size) override;

private:
    void shape(std::optional<float> wrap);
    ui::Size size() const;

    std::shared_ptr<const std::string> text_;
    std::vector<ui::TextRun> runs_;
    std::shared_ptr<TextLayout> layout_;
    ui::TextSystem* text_system_ = nullptr;
    float font_size_ = 16, line_height_ = 20;
    bool nowrap_ = false;
    std::vector<ui::ShapedLinePtr> lines_;
    std::optional<std::optional<float>> shaped_at_;  // the wrap width lines_ were shaped at
};

}  // namespace markdown
