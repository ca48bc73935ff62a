/*
 * Holds the text and changes it as a whole: an edit builds a new constant string and swaps it in,
 * so undo snapshots and stored layouts can go on sharing the old one. Edits first record the
 * present state in the history, then replace content and selection, and last tell the host, which
 * sends the event and asks for a redraw. The paint step stores its layout here, and it is used
 * again only while it still matches the text.
 */
#include "input/text_state.h"

namespace input {

namespace {

std::shared_ptr<const std::string> shared_text(std::string_view text) {
    // Invalid UTF-8 is repaired on the way in, because byte offsets and UTF-16 conversion rely on
    // well-formed text.
    return std::make_shared<const std::string>(editing::valid_utf8(text));
}

}  // namespace

TextState::TextState(std::string placeholder_text) { reset(std::move(placeholder_text)); }

void TextState::reset(std::string placeholder_text) {
    content = std::make_shared<const std::string>();
    history = {};
    placeholder = shared_text(placeholder_text);
    selected_range = {};
    selection_reversed = false;
    marked_range.reset();
    last_layout.reset();
    last_bounds.reset();
    scroll_offset = 0;
    is_selecting = false;
}

void TextState::set_text(std::string_view text, Host& host) {
    // The history goes too, so undo cannot bring back the text from before this call. The caret
    // lands at the end.
    history = {};
    content = shared_text(text);
    selected_range = {content->size(), content->size()};
    selection_reversed = false;
    is_selecting = false;
    scroll_offset = 0;
    last_layout.reset();
    last_bounds.reset();
    marked_range.reset();
    host.text_changed();
    host.emit_changed();
    host.request_redraw();
}

void TextState::set_placeholder(std::string_view text) {
    // An unchanged placeholder keeps its shared string. There is no host here, so no redraw is
    // requested.
    if (*placeholder != text) placeholder = shared_text(text);
}

void TextState::empty(Host& host) {
    const bool keep_single_line = single_line;
    reset(*placeholder);
    single_line = keep_single_line;
    host.emit_changed();
    host.request_redraw();
}

void TextState::forget(Host& host) {
    reset("Message");
    single_line = false;
    // Unlike empty, this sends no Changed event.
    host.request_redraw();
}

void TextState::select_all(Host& host) {
    history.clear_coalescing();
    // The caret goes to the start first to anchor the selection there; select_to then stretches it
    // to the end.
    move_to(0, host);
    select_to(content->size(), host);
}

void TextState::replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                      Host& host) {
    // An explicit range wins, then the marked composition, then the selection. An empty selection
    // makes this a plain insertion.
    const ByteRange r = range          ? range_from_utf16(*range)
                        : marked_range ? *marked_range
                                       : selected_range;
    const std::string inserted = editing::valid_utf8(text);
    // Must run before content and marked_range change: it snapshots the old text and checks for a
    // composition.
    remember(r.start, r.end, inserted, false, host);
    std::string next;
    next.reserve(content->size() - (r.end - r.start) + inserted.size());
    // Replacing bytes 1 to 3 of "hello" with "X" joins "h", "X" and "lo" into "hXlo", and the
    // caret goes to 1 + 1 = 2.
    next.append(*content, 0, r.start).append(inserted).append(*content, r.end);
    content = std::make_shared<const std::string>(std::move(next));
    const size_t caret = r.start + inserted.size();
    selected_range = {caret, caret};
    selection_reversed = false;
    marked_range.reset();
    host.text_changed();
    host.emit_changed();
    host.request_redraw();
}

Utf16Range TextState::range_to_utf16(ByteRange range) const {
    return {editing::utf16_from_byte(*content, range.start),
            editing::utf16_from_byte(*content, range.end)};
}

ByteRange TextState::range_from_utf16(Utf16Range range) const {
    ByteRange r{editing::byte_from_utf16(*content, range.start),
                editing::byte_from_utf16(*content, range.end)};
    // The platform may hand a reversed range; an edit needs start <= end.
    if (r.end < r.start) std::swap(r.start, r.end);
    return r;
}

void TextState::remember(size_t s, size_t e, std::string_view text, bool marking, Host& host) {
    // A running composition adds no steps of its own, so committing it does not create an extra
    // undo step.
    if (marked_range) return;
    const std::string_view now_text = *content;
    bool may_coalesce = false;
    size_t pos = s;
    if (!marking) {
        const bool same = s <= e && e <= now_text.size() &&
                          editing::is_char_boundary(now_text, s) &&
                          editing::is_char_boundary(now_text, e) && e - s == text.size() &&
                          now_text.substr(s, e - s) == text;
        // Replacing a range with the very same text is no edit and would only leave an undo step
        // that does nothing.
        if (same) return;
        const auto scalar = editing::single_scalar(text);
        // Only a single non-space character typed at the caret may join the previous step; pastes,
        // replacements and spaces start a new one. Typing "é" at byte 3 passes position 5, just
        // behind its two bytes.
        may_coalesce = s == e && ByteRange{s, e} == selected_range && scalar &&
                       !editing::is_white_space(*scalar);
        if (may_coalesce) pos = s + text.size();
    }
    history.record({content, selected_range, selection_reversed}, may_coalesce, pos, host.now());
}

void TextState::restore_edit(bool redo, Host& host) {
    auto snapshot = history.restore({content, selected_range, selection_reversed}, redo);
    // With nothing to undo or redo the state stays as it is, and no event goes out.
    if (!snapshot) return;
    content = std::move(snapshot->text);
    selected_range = snapshot->selected_range;
    selection_reversed = snapshot->selection_reversed;
    marked_range.reset();
    last_layout.reset();
    is_selecting = false;
    host.text_changed();
    host.emit_changed();
    host.request_redraw();
}

void TextState::store_frame(Layout layout, ui::Bounds bounds, float scroll) {
    last_layout = std::move(layout);
    last_bounds = bounds;
    scroll_offset = scroll;
}

const Layout* TextState::current_layout() const {
    if (!last_layout || !last_layout->text) return nullptr;
    // Comparing pointers settles the usual case cheaply; the full comparison accepts a new string
    // with equal text. A layout of older text gives null, since its offsets may not fit the
    // content.
    if (last_layout->text != content && *last_layout->text != *content) return nullptr;
    return &*last_layout;
}

}  // namespace input
