/*
 * Shapes a text into lines, reports their size to layout, paints them and records where they
 * landed. request_layout must run first, since it fetches the text system and font measures that
 * shape uses; measure may then shape at several widths, and prepaint settles on lines that suit
 * the final one. paint writes the shared TextLayout, from which index_at later turns a mouse
 * position into a byte offset.
 */
#include "markdown/text.h"

#include <algorithm>

namespace markdown {

// Points above the text give 0 and points below it give the length. With a line height of 20 and
// lines of two rows and one row, y = 45 skips the first line (bottom 40) and is looked up 5 below
// the top of the second.
std::size_t TextLayout::index_at(ui::Point window_point) const {
    if (lines.empty()) return 0;
    const float x = window_point.x - bounds.origin.x;
    const float y = window_point.y - bounds.origin.y;
    if (y < 0) return 0;
    for (const Line& line : lines) {
        const float bottom = line.top + line_height * static_cast<float>(line.shaped->rows());
        if (y >= bottom && &line != &lines.back()) continue;
        if (y >= bottom) return length;
        const auto hit = line.shaped->index_for_position({x, y - line.top});
        return std::min(line.start + hit.index, length);
    }
    return length;
}

RichText::RichText(std::shared_ptr<const std::string> text, std::vector<ui::TextRun> runs,
                   std::shared_ptr<TextLayout> layout)
    : text_(std::move(text)), runs_(std::move(runs)), layout_(std::move(layout)) {}

// The style is read here because measure gets no context. Clearing shaped_at_ forces new shaping,
// as the font size may have changed since the last frame.
ui::LayoutId RichText::request_layout(ui::ElementContext& cx) {
    text_system_ = &cx.text_system();
    font_size_ = cx.font_size();
    line_height_ = cx.line_height();
    nowrap_ = cx.text_style().white_space == ui::WhiteSpace::Nowrap;
    shaped_at_.reset();
    static const ui::Style kLeaf;
    return cx.request_measured_layout(kLeaf, *this);
}

void RichText::shape(std::optional<float> wrap) {
    if (nowrap_) wrap.reset();
    // The outer optional says whether lines_ are shaped at all, the inner one whether they were
    // wrapped.
    if (shaped_at_ && *shaped_at_ == wrap) return;
    ui::ShapeOptions options;
    options.wrap_width = wrap;
    lines_ = text_system_->shape_text(*text_, font_size_, line_height_, runs_, options);
    shaped_at_ = wrap;
}

ui::Size RichText::size() const {
    ui::Size s{0, 0};
    for (const auto& line : lines_) {
        s.width = std::max(s.width, line->width());
        s.height += line_height_ * static_cast<float>(line->rows());
    }
    // An empty text still takes one line of height.
    if (lines_.empty()) s.height = line_height_;
    return s;
}

ui::Size RichText::measure(std::optional<float> known_width, std::optional<float> known_height,
                           ui::AvailableSpace width, ui::AvailableSpace) {
    std::optional<float> wrap;
    if (known_width) {
        wrap = *known_width;
    } else if (width.is_definite()) {
        wrap = width.value;
    } else if (width.kind == ui::AvailableSpace::Kind::MinContent) {
        wrap = 0.0f;  // the longest word
    }
    shape(wrap);
    ui::Size s = size();
    // A line wider than a known width still reports its width: a scrolling parent scrolls to it.
    if (known_width && s.width < *known_width) s.width = *known_width;
    if (known_height) s.height = *known_height;
    return s;
}

std::optional<float> RichText::baseline(ui::Size) {
    if (lines_.empty()) return std::nullopt;
    return lines_.front()->baseline();
}

// Lines shaped at 300 whose widest is 180 are kept for a final width of 200; lines shaped at 150
// are shaped again, as they could use the extra room. The 0.01 absorbs rounding.
void RichText::prepaint(ui::Bounds bounds, ui::ElementContext&) {
    // Lines shaped at another width than the final one are shaped again, unless they fit.
    const bool fits = shaped_at_ && (!*shaped_at_ || **shaped_at_ + 0.01f >= bounds.size.width) &&
                      size().width <= bounds.size.width + 0.01f;
    if (!fits) shape(bounds.size.width);
}

void RichText::paint(ui::Bounds bounds, ui::ElementContext& cx) {
    TextLayout laid;
    laid.bounds = bounds;
    laid.length = text_->size();
    laid.line_height = line_height_;
    float y = 0;
    std::size_t start = 0;
    for (const auto& line : lines_) {
        cx.paint_text(line, {bounds.origin.x, bounds.origin.y + y},
                      runs_.empty() ? cx.text_style().color : runs_.front().color);
        laid.lines.push_back({line, start, y});
        y += line_height_ * static_cast<float>(line->rows());
        // For "ab\ncd" the second line starts at byte 3: two bytes and the line feed.
        start += line->len() + 1;  // and its line feed
    }
    if (layout_) *layout_ = std::move(laid);
}

}  // namespace markdown
