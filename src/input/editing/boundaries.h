#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "input/editing/offsets.h"

namespace input::editing {

// The start of the first grapheme cluster that begins after o; the text's length when none does.
size_t next_grapheme(std::string_view text, size_t o);

// The start of the last grapheme cluster that begins before o; 0 when none does.
size_t previous_grapheme(std::string_view text, size_t o);

// Forward: the end of the first word in text[o..]; backward: the start of the last word in
// text[..o]. A word is a word-boundary segment holding a letter or number; without one the
// answer is the text's end (forward) or 0 (backward). o must lie on a character boundary.
size_t word_edge(std::string_view text, size_t o, bool forward);

// The first word-boundary segment (word, spaces or punctuation alike) that ends after i;
// nothing when i is at the end.
std::optional<ByteRange> segment_after(std::string_view text, size_t i);

}  // namespace input::editing
