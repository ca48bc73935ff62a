#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/layout.h"
#include "ui/style.h"
#include "ui/text_system.h"

namespace ui {

// How a stretch of styled text differs from the inherited text style.
struct TextHighlight {
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    std::optional<FontWeight> weight;
    std::optional<bool> italic;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
};

// A text leaf: a string in the inherited text style, optionally with highlighted byte ranges.
// It wraps at its width unless the style says nowrap, and cuts with "…" when told to truncate.
class StyledText : public Element, public Measurer {
public:
    explicit StyledText(std::string text);

    // Highlights the bytes [start, end); later highlights win where they overlap.
    StyledText&& highlight(size_t start, size_t end, TextHighlight highlight);
    StyledText&& bold() { return highlight(0, text_.size(), {.weight = kWeightBold}); }

    const std::string& text() const { return text_; }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

    Size measure(std::optional<float> known_width, std::optional<float> known_height,
                 AvailableSpace width, AvailableSpace height) override;
    std::optional<float> baseline(Size size) override;
    // Wrapped text takes the same lines in any room from its widest line up; a line cut to
    // its room with an ellipsis doesn't.
    bool keeps_its_size() const override {
        return !(style_.white_space == WhiteSpace::Nowrap &&
                 style_.overflow == TextOverflow::Ellipsis);
    }

private:
    struct Range {
        size_t start, end;
        TextHighlight highlight;
    };
    // The runs the text is drawn in: one covering it all unless there are highlights.
    void build_runs();
    std::span<const TextRun> runs() const {
        return highlights_.empty() ? std::span<const TextRun>(&plain_run_, 1)
                                   : std::span<const TextRun>(runs_);
    }
    void shape(std::optional<float> width);

    std::string text_;
    uint64_t text_hash_ = 0;  // hashed once: measurements look the shaped text up by it
    std::vector<Range> highlights_;
    // Captured when the layout is requested.
    TextSystem* text_system_ = nullptr;
    TextStyle style_;
    float font_size_ = 16, line_height_ = 20;
    LayoutId layout_id_ = 0;
    std::vector<ShapedLinePtr> lines_;
    std::optional<float> lines_wrap_;  // the wrap width lines_ were shaped at
    TextRun plain_run_;
    std::vector<TextRun> runs_;  // with highlights
    uint64_t shape_hash_ = 0;    // of the text and its runs
    bool multiline_ = false;
    // The last few shapings, by the width they were asked for.
    struct Measured {
        float key = 0;
        ShapedLinePtr single;              // text without line breaks
        std::vector<ShapedLinePtr> lines;  // text with them
    };
    std::array<Measured, 4> measured_;
    uint8_t measured_count_ = 0, measured_next_ = 0;
};

inline StyledText text(std::string s) { return StyledText(std::move(s)); }

}  // namespace ui
