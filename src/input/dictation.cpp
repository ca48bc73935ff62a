// Inserting a dictated transcript as one undo step, spaced from its neighbours.
#include <string_view>

#include "input/text_state.h"

namespace input {

namespace {

bool is_one_of(char32_t c, std::u32string_view set) { return set.find(c) != set.npos; }

}  // namespace

void TextState::insert_dictation(std::string_view snapshot, std::string_view transcript,
                                 Host& host) {
    if (transcript.empty()) return;
    const std::string_view text = *content;
    // The user changed something while speaking: append instead of inserting at the caret.
    const bool untouched = text == snapshot && !marked_range && selected_range.empty();
    const size_t a = untouched ? cursor_offset() : text.size();

    std::string composed;
    if (a > 0) {
        const char32_t before = editing::decode_before(text, a);
        const char32_t first = editing::decode_at(transcript, 0);
        if (!editing::is_white_space(before) && !is_one_of(before, U"([{") &&
            !is_one_of(first, U"!,.?:;")) {
            composed += ' ';
        }
    }
    composed += transcript;
    if (a < text.size()) {
        const char32_t at = editing::decode_at(text, a);
        if (!editing::is_white_space(at) && !is_one_of(at, U"!,.?:;)]}")) composed += ' ';
    }
    history.clear_coalescing();
    replace_text_in_range(range_to_utf16({a, a}), composed, host);
    history.clear_coalescing();
}

}  // namespace input
