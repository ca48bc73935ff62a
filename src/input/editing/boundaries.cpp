#include "input/editing/boundaries.h"

#include "ui/text_boundaries.h"

namespace input::editing {

// A line feed is a boundary on both sides for graphemes and words alike (a carriage return
// before it joins its cluster, and the search windows below keep that pair together), so
// segmentation only ever needs the hard line around an offset.
namespace {

size_t line_start(std::string_view text, size_t o) {
    if (o == 0) return 0;
    const size_t lf = text.rfind('\n', o - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

size_t line_end_after(std::string_view text, size_t o) {
    const size_t lf = text.find('\n', o);
    return lf == std::string_view::npos ? text.size() : lf + 1;
}

}  // namespace

size_t next_grapheme(std::string_view text, size_t o) {
    if (o >= text.size()) return text.size();
    const size_t from = line_start(text, o);
    const size_t to = line_end_after(text, o);
    return from + ui::next_grapheme_boundary(text.substr(from, to - from), o - from);
}

size_t previous_grapheme(std::string_view text, size_t o) {
    if (o == 0) return 0;
    o = std::min(o, text.size());
    const size_t from = line_start(text, o - 1);
    // A window cut at o may end a cluster early; boundaries before o are unaffected.
    return from + ui::previous_grapheme_boundary(text.substr(from, o - from), o - from);
}

size_t word_edge(std::string_view text, size_t o, bool forward) {
    o = clamp_to_char_boundary(text, o);
    if (forward) {
        for (size_t from = o; from < text.size();) {
            const size_t to = line_end_after(text, from);
            for (const auto& s : ui::word_segments(text.substr(from, to - from))) {
                if (s.alphanumeric) return from + s.end;
            }
            from = to;
        }
        return text.size();
    }
    for (size_t to = o; to > 0;) {
        const size_t from = line_start(text, to - 1);
        std::optional<size_t> last;
        for (const auto& s : ui::word_segments(text.substr(from, to - from))) {
            if (s.alphanumeric) last = from + s.start;
        }
        if (last) return *last;
        to = from;
    }
    return 0;
}

std::optional<ByteRange> segment_after(std::string_view text, size_t i) {
    if (i >= text.size()) return std::nullopt;
    i = clamp_to_char_boundary(text, i);
    const size_t from = line_start(text, i);
    const size_t to = line_end_after(text, i);
    for (const auto& s : ui::word_segments(text.substr(from, to - from))) {
        if (from + s.end > i) return ByteRange{from + s.start, from + s.end};
    }
    return std::nullopt;
}

}  // namespace input::editing
