/*
 * Shapes, measures and draws a piece of styled text as a leaf of the element tree. request_layout
 * must come first: it captures the text system, style and font metrics and builds the runs that
 * shaping needs. measure may then shape the text at several widths, leaving the latest result in
 * lines_, and prepaint keeps those lines or shapes again for the final width. paint draws them
 * from the top down, with new runs if the colours or decorations in force differ from those at
 * layout.
 */
#include "ui/text.h"

#include <algorithm>

namespace ui {

namespace {

// Absorbs rounding when widths are compared: 100.005 still fits in 100.
constexpr float kFitSlack = 0.01f;

// In place, so that a run kept from an earlier frame keeps its storage.
void set_base_run(TextRun& r, const TextStyle& s, size_t length) {
    r.length = length;
    r.font.family = s.family;
    r.font.weight = s.weight;
    r.font.italic = s.italic;
    r.color = s.color;
    r.background = s.background;
    r.underline = s.underline;
    r.strikethrough = s.strikethrough;
}

}  // namespace

StyledText::StyledText(std::string text)
    : text_(std::move(text)),
      text_hash_(TextSystem::hash_text(text_)),
      multiline_(text_.find('\n') != std::string::npos) {}

// Offsets are clamped to the text, and a range left empty or reversed is dropped: on "hello", (3,
// 99) becomes [3, 5) and (7, 9) adds nothing.
StyledText&& StyledText::highlight(size_t start, size_t end, TextHighlight highlight) {
    start = std::min(start, text_.size());
    end = std::min(end, text_.size());
    if (start < end) highlights_.push_back({start, end, highlight});
    return std::move(*this);
}

void StyledText::build_runs() {
    if (highlights_.empty()) {
        set_base_run(plain_run_, style_, text_.size());
        shape_hash_ = TextSystem::hash_runs(text_hash_, runs());
        return;
    }
    TextRun base;
    set_base_run(base, style_, text_.size());
    // Splits the text wherever a highlight starts or ends. Ten bytes with highlights [2, 6) and
    // [4, 8) give cuts 0, 2, 4, 6, 8, 10, thus five pieces.
    std::vector<size_t> cuts{0, text_.size()};
    for (const Range& r : highlights_) {
        cuts.push_back(r.start);
        cuts.push_back(r.end);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<TextRun>& out = runs_;
    out.clear();
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const size_t a = cuts[i], b = cuts[i + 1];
        TextRun run = base;
        run.length = b - a;
        for (const Range& r : highlights_) {
            // No highlight edge lies inside a piece, so a range covers it whole or not at all.
            // Later ranges overwrite only the fields they set: bold laid over red stays red.
            if (r.start > a || r.end < b) continue;
            const TextHighlight& h = r.highlight;
            if (h.color) run.color = *h.color;
            if (h.background) run.background = *h.background;
            if (h.weight) run.font.weight = *h.weight;
            if (h.italic) run.font.italic = *h.italic;
            if (h.underline) run.underline = *h.underline;
            if (h.strikethrough) run.strikethrough = *h.strikethrough;
        }
        if (!out.empty()) {
            // With the lengths made equal the comparison turns on style alone, and neighbours that
            // look alike join into one run.
            TextRun merged = out.back();
            merged.length = run.length;
            if (merged == run) {
                out.back().length += run.length;
                continue;
            }
        }
        out.push_back(run);
    }
    shape_hash_ = TextSystem::hash_runs(text_hash_, runs());
}

void StyledText::shape(std::optional<float> width) {
    ShapeOptions options;
    if (style_.white_space == WhiteSpace::Nowrap) {
        if (style_.overflow == TextOverflow::Ellipsis && width) options.truncate_width = *width;
    } else if (width) {
        options.wrap_width = *width;
    }
    lines_wrap_ = options.wrap_width;
    // Packs mode and width into one number: wrap widths stand as they are, -1 means no limit, and
    // cutting at 100 gives -102. With widths of zero or more the three cannot collide.
    const float key = options.wrap_width
                          ? *options.wrap_width
                          : (options.truncate_width ? -2 - *options.truncate_width : -1);
    const auto widest = [](const Measured& m) {
        if (m.single) return m.single->width();
        float w = 0;
        for (const auto& l : m.lines) w = std::max(w, l->width());
        return w;
    };
    for (uint8_t i = 0; i < measured_count_; ++i) {
        const Measured& m = measured_[i];
        // Text shaped on one row per line that fits the width needs no wrapping or cutting.
        const bool fits = m.key == -1 && width && widest(m) <= *width + kFitSlack;
        if (m.key != key && !fits) continue;
        // These lines were shaped without a limit, so prepaint must not take them as wrapped at
        // this width.
        if (fits) lines_wrap_.reset();
        if (m.single) {
            lines_.resize(1);
            lines_[0] = m.single;
        } else {
            lines_ = m.lines;
        }
        return;
    }
    Measured& slot = measured_[measured_next_];
    measured_next_ = static_cast<uint8_t>((measured_next_ + 1) % measured_.size());
    measured_count_ = std::min<uint8_t>(measured_count_ + 1, measured_.size());
    slot.key = key;
    if (!multiline_) {
        lines_.resize(1);
        lines_[0] =
            text_system_->shape_line(text_, font_size_, line_height_, runs(), options, shape_hash_);
        slot.single = lines_[0];
        slot.lines.clear();
    } else {
        lines_ = text_system_->shape_text(text_, font_size_, line_height_, runs(), options);
        slot.single.reset();
        slot.lines = lines_;
    }
}

LayoutId StyledText::request_layout(ElementContext& cx) {
    text_system_ = &cx.text_system();
    // measure is given no context, so what it needs is stored now.
    style_ = cx.text_style();
    font_size_ = cx.font_size();
    line_height_ = cx.line_height();
    build_runs();
    measured_count_ = 0;
    static const Style kLeaf;
    layout_id_ = cx.request_measured_layout(kLeaf, *this);
    return layout_id_;
}

namespace {

// Adds up rows, not lines: two lines of 1 and 3 rows at height 20 make 80. No lines at all count
// as one row.
Size size_of(const std::vector<ShapedLinePtr>& lines, float line_height) {
    Size s{0, 0};
    for (const auto& l : lines) {
        s.width = std::max(s.width, l->width());
        s.height += line_height * static_cast<float>(l->rows());
    }
    if (lines.empty()) s.height = line_height;
    return s;
}

}  // namespace

Size StyledText::measure(std::optional<float> known_width, std::optional<float> known_height,
                         AvailableSpace width, AvailableSpace height) {
    (void)height;
    const bool nowrap = style_.white_space == WhiteSpace::Nowrap;
    const bool ellipsis = nowrap && style_.overflow == TextOverflow::Ellipsis;
    std::optional<float> wrap;
    if (known_width) {
        wrap = *known_width;
    } else if (width.is_definite()) {
        wrap = width.value;
    } else if (width.kind == AvailableSpace::Kind::MinContent) {
        // The narrowest this text can be: a cut line, or its longest word.
        if (ellipsis) return {0, known_height.value_or(line_height_)};
        wrap = nowrap ? std::nullopt : std::optional<float>(0.0f);
    }
    if (nowrap && !ellipsis) wrap.reset();
    shape(wrap);
    Size s = size_of(lines_, line_height_);
    // A line wider than a known width still reports its width: a scrolling parent scrolls to it.
    if (known_width && (ellipsis || s.width < *known_width)) s.width = *known_width;
    if (known_height) s.height = *known_height;
    return s;
}

std::optional<float> StyledText::baseline(Size) {
    if (lines_.empty()) return std::nullopt;
    return lines_.front()->baseline();
}

void StyledText::prepaint(Bounds bounds, ElementContext&) {
    // The lines of the last measurement serve when they were wrapped at least as wide as the final
    // width and still fit in it; an ellipsis is always cut for the final width.
    const bool nowrap = style_.white_space == WhiteSpace::Nowrap;
    const bool ellipsis = nowrap && style_.overflow == TextOverflow::Ellipsis;
    const Size measured = size_of(lines_, line_height_);
    // Lines wrapped at 200 that come out 150 wide serve a final width of 160. Lines wrapped at 100
    // do not, since more words might fit on a row.
    const bool reuse =
        !lines_.empty() && !ellipsis &&
        (nowrap || ((!lines_wrap_ || *lines_wrap_ + kFitSlack >= bounds.size.width) &&
                    measured.width <= bounds.size.width + kFitSlack));
    if (!reuse) shape(nowrap && !ellipsis ? std::nullopt : std::optional<float>(bounds.size.width));
}

void StyledText::paint(Bounds bounds, ElementContext& cx) {
    std::vector<ShapedLinePtr> lines = lines_;
    const TextStyle& now = cx.text_style();
    if (now.color != style_.color || now.background != style_.background ||
        now.underline != style_.underline || now.strikethrough != style_.strikethrough) {
        // A hover style recoloured the text: same metrics, new runs.
        const TextStyle layout_style = style_;
        style_.color = now.color;
        style_.background = now.background;
        style_.underline = now.underline;
        style_.strikethrough = now.strikethrough;
        // Highlights are laid over the new base style, so a colour set by a highlight stays as it
        // was.
        build_runs();
        measured_count_ = 0;
        shape(lines_wrap_);
        measured_count_ = 0;
        lines = lines_;
        style_ = layout_style;
        build_runs();
    }
    float y = bounds.origin.y;
    for (const auto& line : lines) {
        cx.paint_text(line, {bounds.origin.x, y}, style_.color);
        // A line of three rows at height 20 moves the next one down by 60.
        y += line_height_ * static_cast<float>(line->rows());
    }
}

}  // namespace ui
