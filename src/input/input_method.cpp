// The platform's input method: composition, and where text is drawn. Ranges arrive in UTF-16.
#include "input/text_state.h"

namespace input {

// Reads the bytes between the converted ends. The range written to adjusted is converted back from
// those bytes, so it describes the text returned and not merely the text asked for.
std::string TextState::text_for_range(Utf16Range range, Utf16Range* adjusted) const {
    const ByteRange r = range_from_utf16(range);
    if (adjusted) *adjusted = range_to_utf16(r);
    return content->substr(r.start, r.end - r.start);
}

Utf16Selection TextState::selected_text_range() const {
    return {range_to_utf16(selected_range), selection_reversed};
}

std::optional<Utf16Range> TextState::marked_text_range() const {
    if (!marked_range) return std::nullopt;
    return range_to_utf16(*marked_range);
}

size_t TextState::utf16_length() const {
    return editing::utf16_from_byte(*content, content->size());
}

// Ends the composition by dropping the mark alone: the composed text stays in the content and the
// selection stays where it is.
void TextState::unmark_text(Host& host) {
    marked_range.reset();
    host.text_changed();
    host.emit_changed();
    host.request_redraw();
}

// The incoming range carries no direction, so the selection is stored as a forward one and a later
// select_to moves its end.
void TextState::set_selected_text_range(Utf16Range range, Host& host) {
    history.clear_coalescing();
    selected_range = range_from_utf16(range);
    selection_reversed = false;
    host.selection_changed();
    host.request_redraw();
}

// Replaces the target range with the text being composed, marks that text and places the selection
// inside it. Later calls without a range replace the marked text, so composing "k" and then "ka"
// leaves "ka", not "kka".
void TextState::replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                               std::string_view text,
                                               std::optional<Utf16Range> select, Host& host) {
    const ByteRange r = range          ? range_from_utf16(*range)
                        : marked_range ? *marked_range
                                       : selected_range;
    const std::string inserted = editing::valid_utf8(text);
    // Must come before the content is swapped, because r indexes the old text.
    remember(r.start, r.end, inserted, true, host);
    std::string next;
    next.reserve(content->size() - (r.end - r.start) + inserted.size());
    next.append(*content, 0, r.start).append(inserted).append(*content, r.end);
    // The string is shared as const, so an edit installs a new one; a stored layout that still
    // points to the old text keeps it unchanged.
    content = std::make_shared<const std::string>(std::move(next));
    // Empty text leaves no mark at all, so the next call without a range falls back to the
    // selection.
    if (inserted.empty()) {
        marked_range.reset();
    } else {
        marked_range = ByteRange{r.start, r.start + inserted.size()};
    }
    // The requested selection counts UTF-16 units from the start of the inserted text, not of the
    // content. With m = 3, an inserted length of 2 and a request of {1, 5}, the ends become 3 + 1
    // = 4 and 3 + 2 = 5.
    if (select) {
        const size_t m = editing::utf16_from_byte(*content, r.start);
        const size_t length = editing::utf16_from_byte(inserted, inserted.size());
        selected_range = range_from_utf16(
            {m + std::min(select->start, length), m + std::min(select->end, length)});
    } else {
        const size_t caret = r.start + inserted.size();
        selected_range = {caret, caret};
    }
    selection_reversed = false;
    host.text_changed();
    host.emit_changed();
    host.request_redraw();
}

std::optional<ui::Bounds> TextState::bounds_for_range(Utf16Range range, ui::Bounds element) const {
    const Layout* layout = current_layout();
    if (!layout) return std::nullopt;
    const ByteRange r = range_from_utf16(range);
    const ui::Point p = layout->position(r.start);
    const ui::Point q = layout->position(r.end);
    // A range whose ends sit on different rows has no single width, so it gives a zero-width box
    // at its start.
    const float width = p.y == q.y ? q.x - p.x : 0;
    return ui::Bounds{{element.origin.x + p.x, element.origin.y - scroll_offset + p.y},
                      {width, layout->line_height}};
}

std::vector<ui::Bounds> TextState::selection_bounds_for_range(Utf16Range range,
                                                              ui::Bounds element) const {
    if (auto b = bounds_for_range(range, element)) return {*b};
    return {};
}

// The reverse of bounds_for_range: the scroll offset subtracted there is added here, to get from
// the window back to the layout.
std::optional<size_t> TextState::character_index_for_point(ui::Point point) const {
    if (!last_bounds || !last_bounds->contains(point)) return std::nullopt;
    const Layout* layout = current_layout();
    if (!layout) return std::nullopt;
    const size_t byte = layout->index_at(
        {point.x - last_bounds->left(), point.y - last_bounds->top() + scroll_offset});
    return editing::utf16_from_byte(*content, byte);
}

}  // namespace input
