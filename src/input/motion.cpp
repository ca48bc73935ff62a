// Caret motion, selection and deletion by keyboard.
#include "input/editing/boundaries.h"
#include "input/text_state.h"

namespace input {

// Arrow keys and single deletions step by grapheme, so a character made of several code points is
// crossed or removed as a whole.
size_t TextState::next_boundary(size_t offset) const {
    return editing::next_grapheme(*content, offset);
}

size_t TextState::previous_boundary(size_t offset) const {
    return editing::previous_grapheme(*content, offset);
}

// Finds the offset one row up or down at the caret's current x. Without a stored layout there are
// no rows to go by, and the callers then do nothing.
std::optional<size_t> TextState::vertical(float direction) const {
    if (!last_layout) return std::nullopt;
    const Layout& layout = *last_layout;
    const float h = layout.line_height;
    const ui::Point caret = layout.position(cursor_offset());
    // Aims at the middle of the neighbouring row, away from the edges where rounding could pick
    // the wrong one. With h = 20 and the caret at y = 40, up gives 40 - 20 + 10 = 30, inside the
    // row from 20 to 40; from the first row it gives -10, which becomes offset 0.
    const float target = caret.y + direction * h + h / 2;
    if (target < 0) return 0;
    // The stored layout may describe older text: bring its answer back inside the content.
    if (target <= layout.total_height()) {
        return editing::clamp_to_char_boundary(*content, layout.index_at({caret.x, target}));
    }
    // Below the last row the caret goes to the end of the text.
    return content->size();
}

void TextState::move_to(size_t offset, Host& host) {
    offset = editing::clamp_to_char_boundary(*content, offset);
    history.clear_coalescing();
    selected_range = {offset, offset};
    selection_reversed = false;
    host.selection_changed();
    host.request_redraw();
}

// Moves the active end of the selection and leaves the other as the anchor. The active end is
// start when the selection is reversed, otherwise end.
void TextState::select_to(size_t offset, Host& host) {
    offset = editing::clamp_to_char_boundary(*content, offset);
    history.clear_coalescing();
    if (selection_reversed) {
        selected_range.start = offset;
    } else {
        selected_range.end = offset;
    }
    // The active end has crossed the anchor. From a forward {5, 8}, select_to(2) gives {5, 2},
    // which is swapped to {2, 5} and marked reversed: the anchor is still 5. Without the swap,
    // start would exceed end and break the lengths computed from the range.
    if (selected_range.end < selected_range.start) {
        std::swap(selected_range.start, selected_range.end);
        selection_reversed = !selection_reversed;
    }
    host.selection_changed();
    host.request_redraw();
}

void TextState::left(Host& host) {
    // With text selected, the key collapses the selection to its near edge without taking a
    // further step.
    if (!selected_range.empty()) return move_to(selected_range.start, host);
    move_to(previous_boundary(cursor_offset()), host);
}

void TextState::right(Host& host) {
    if (!selected_range.empty()) return move_to(selected_range.end, host);
    move_to(next_boundary(selected_range.end), host);
}

void TextState::home(Host& host) { move_to(0, host); }
void TextState::end(Host& host) { move_to(content->size(), host); }
void TextState::select_left(Host& host) { select_to(previous_boundary(cursor_offset()), host); }
void TextState::select_right(Host& host) { select_to(next_boundary(cursor_offset()), host); }

void TextState::up(Host& host) {
    // In a single-line input the key is handed on, so the views around it can use it.
    if (single_line) return host.propagate();
    if (const auto v = vertical(-1.0f)) move_to(*v, host);
}

void TextState::down(Host& host) {
    if (single_line) return host.propagate();
    if (const auto v = vertical(1.0f)) move_to(*v, host);
}

// Unlike up and down, these two don't hand the key on in a single-line input: from a lone row they
// extend the selection to the start or the end of the text.
void TextState::select_up(Host& host) {
    if (const auto v = vertical(-1.0f)) select_to(*v, host);
}

void TextState::select_down(Host& host) {
    if (const auto v = vertical(1.0f)) select_to(*v, host);
}

// Word motion starts from the caret even when text is selected; it doesn't stop at the selection's
// edge first as left and right do.
void TextState::word_left(Host& host) {
    move_to(editing::word_edge(*content, cursor_offset(), false), host);
}

void TextState::word_right(Host& host) {
    move_to(editing::word_edge(*content, cursor_offset(), true), host);
}

void TextState::select_word_left(Host& host) {
    select_to(editing::word_edge(*content, cursor_offset(), false), host);
}

void TextState::select_word_right(Host& host) {
    select_to(editing::word_edge(*content, cursor_offset(), true), host);
}

// Deletion is a replacement with empty text, so it takes the same path as typed text, which
// expects its range in UTF-16.
void TextState::remove(ByteRange range, Host& host) {
    replace_text_in_range(range_to_utf16(range), "", host);
}

void TextState::backspace(Host& host) {
    const auto [s, e] = selected_range;
    if (s < e) return remove({s, e}, host);
    const size_t p = previous_boundary(s);
    // An unchanged boundary means there is nothing before the caret; returning here avoids an edit
    // that changes nothing.
    if (p != s) remove({p, s}, host);
}

void TextState::delete_forward(Host& host) {
    const auto [s, e] = selected_range;
    if (s < e) return remove({s, e}, host);
    const size_t p = next_boundary(s);
    if (p != s) remove({s, p}, host);
}

// A selection takes precedence over the word: it is removed as it is, and the word edge is not
// looked up.
void TextState::delete_word_left(Host& host) {
    const auto [s, e] = selected_range;
    if (s < e) return remove({s, e}, host);
    const size_t w = editing::word_edge(*content, s, false);
    if (w != s) remove({w, s}, host);
}

void TextState::delete_word_right(Host& host) {
    const auto [s, e] = selected_range;
    if (s < e) return remove({s, e}, host);
    const size_t w = editing::word_edge(*content, s, true);
    if (w != s) remove({s, w}, host);
}

void TextState::newline(Host& host) {
    if (single_line) return host.propagate();
    replace_text_in_range(std::nullopt, "\n", host);
}

void TextState::submit(Host& host) { host.emit_submitted(); }

void TextState::show_character_palette(Host& host) { host.show_character_palette(); }

}  // namespace input
