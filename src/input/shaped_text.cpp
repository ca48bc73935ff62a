/*
 * Turns the displayed text into a layout of shaped hard lines. Text in one plain run can build on
 * the previous layout: the bytes shared at both ends show which lines are unchanged, and the
 * stretch between them is shaped line by line. Any other text is shaped whole in one call. If
 * shaping fails, the layout keeps its text and metrics but has no lines.
 */
#include "input/shaped_text.h"

#include <algorithm>
#include <cstring>

namespace input {

namespace {

// Counts equal bytes, in blocks of 64 first and then singly to find the exact end. The count may
// stop inside a UTF-8 character, which does no harm because the caller uses it to choose whole
// lines.
size_t common_prefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i + 64 <= n && std::memcmp(a.data() + i, b.data() + i, 64) == 0) i += 64;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// At most `limit` bytes.
size_t common_suffix(std::string_view a, std::string_view b, size_t limit) {
    size_t i = 0;
    while (i + 64 <= limit &&
           std::memcmp(a.data() + a.size() - i - 64, b.data() + b.size() - i - 64, 64) == 0) {
        i += 64;
    }
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

std::shared_ptr<const ShapedLine> wrap(ui::ShapedLinePtr line) {
    return std::make_shared<TextSystemLine>(std::move(line));
}

// Shapes the hard lines of text[from, to) one by one, as the text system splits a whole text;
// false when one fails.
bool shape_lines(ui::TextSystem& ts, std::string_view text, size_t from, size_t to,
                 const Layout::Shaping& shaping, std::vector<Layout::Line>& out,
                 const ui::ShapedLine* edited_from = nullptr) {
    // Ends when a line reaches `to`, so even an empty stretch gives one empty line, and a line
    // feed just before `to` gives a final empty one.
    for (size_t start = from;;) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string_view::npos || lf > to ? to : lf;
        ui::TextRun run;
        run.length = end - start;
        run.font = shaping.font;
        run.color = shaping.color;
        auto line = ts.shape_line(text.substr(start, end - start), shaping.font_size,
                                  shaping.line_height, {&run, 1},
                                  {.wrap_width = shaping.wrap_width, .edited_from = edited_from});
        if (!line) return false;
        out.push_back({start, wrap(std::move(line))});
        if (end == to) return true;
        start = end + 1;
    }
}

}  // namespace

Layout shape_layout(ui::TextSystem& text_system, const Display& display, const TextLook& look,
                    float wrap_width, const Layout* previous) {
    Layout layout;
    layout.text = display.text;
    layout.line_height = look.line_height;
    layout.scale = look.zoom;
    std::vector<ui::TextRun> runs;
    for (const RunSpan& span : display.runs) {
        ui::TextRun run;
        run.length = span.end - span.start;
        run.font = look.font;
        run.color = display.placeholder ? look.placeholder_color : look.color;
        if (span.underline) run.underline = ui::Underline{std::nullopt, 1 * look.zoom, false};
        runs.push_back(run);
    }
    const float width = std::max(wrap_width, 1.0f);
    // Underlined or multi-run text leaves shaping empty, so neither this layout nor the next one
    // built on it can take lines over.
    if (runs.size() == 1 && !runs.front().underline) {
        layout.shaping = {look.font, look.font_size, look.line_height, width, runs.front().color};
    }
    // A previous layout without lines, such as a failed one, can't serve as a base. Colour is part
    // of the comparison too, so a change of colour shapes the text again.
    if (layout.shaping && previous && previous->shaping == layout.shaping && previous->text &&
        !previous->lines.empty()) {
        // The hard lines an edit left alone keep their shaping; only those between are shaped.
        const std::string_view old = *previous->text, now = *display.text;
        const auto& lines = previous->lines;
        if (old == now) {
            layout.lines = lines;
            return layout;
        }
        const size_t prefix = common_prefix(old, now);
        // The limit keeps the suffix from overlapping the prefix. From "aa" to "aaa" the prefix is
        // 2, which leaves 2 - 2 = 0 bytes for the suffix.
        const size_t suffix = common_suffix(old, now, std::min(old.size(), now.size()) - prefix);
        const auto end_of = [](const Layout::Line& l) { return l.start + l.wrapped->len(); };
        // Kept above: the line and the line feed after it are unchanged. Below: the line and
        // the line feed before it.
        size_t top = 0, bottom = 0;
        while (top < lines.size() && end_of(lines[top]) < prefix) ++top;
        // The line feed between two lines can't lie in both the prefix and the suffix, so at least
        // one line is left over to shape.
        while (bottom + top < lines.size()) {
            const size_t start = lines[lines.size() - 1 - bottom].start;
            if (start == 0 || start - 1 < old.size() - suffix) break;
            ++bottom;
        }
        // Take "ab\ncd\nef" edited to "ab\ncXd\nef". Prefix and suffix are 4 each, and one line is
        // kept on either side. So from = 2 + 1 = 3, old_to = 6 - 1 = 5 and to = 5 + 9 - 8 = 6,
        // which leaves "cXd" to shape.
        const size_t from = top == 0 ? 0 : end_of(lines[top - 1]) + 1;
        const size_t old_to = bottom == 0 ? old.size() : lines[lines.size() - bottom].start - 1;
        // Adding before subtracting matters with unsigned sizes: when the text shrinks, the
        // difference alone would wrap.
        const size_t to = old_to + now.size() - old.size();
        layout.lines.reserve(lines.size() + 1);
        layout.lines.insert(layout.lines.end(), lines.begin(), lines.begin() + top);
        // One line edited into one: its rows away from the edit are kept too.
        const ui::ShapedLine* edited = nullptr;
        if (lines.size() - bottom == top + 1 &&
            now.substr(from, to - from).find('\n') == std::string_view::npos) {
            const auto* line = dynamic_cast<const TextSystemLine*>(lines[top].wrapped.get());
            // A borrowed pointer: the previous layout owns the line and must stay alive until
            // shaping is done.
            if (line) edited = line->line().get();
        }
        if (!shape_lines(text_system, now, from, to, *layout.shaping, layout.lines, edited)) {
            return Layout{{}, display.text, look.line_height, look.zoom};
        }
        // Lines below the edit keep their shaping and shift by the change in length; in the
        // example above the last line moves from 6 to 7.
        for (size_t k = lines.size() - bottom; k < lines.size(); ++k) {
            layout.lines.push_back({lines[k].start + now.size() - old.size(), lines[k].wrapped});
        }
        return layout;
    }
    auto lines = text_system.shape_text(*display.text, look.font_size, look.line_height, runs,
                                        {.wrap_width = width});
    size_t start = 0;
    for (auto& line : lines) {
        if (!line) return Layout{{}, display.text, look.line_height, look.zoom};
        // Read before the line is moved away. The next line starts one byte further on, past the
        // line feed.
        const size_t len = line->len();
        layout.lines.push_back({start, wrap(std::move(line))});
        start += len + 1;
    }
    return layout;
}

}  // namespace input
