#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {

// Unicode text segmentation on UTF-8 text, answered in byte offsets. Bytes that are not valid
// UTF-8 count as one character each, with a boundary on both sides.

// Where each extended grapheme cluster begins, in order, followed by the text's length.
// An empty text gives {0}.
std::vector<size_t> grapheme_boundaries(std::string_view text);

// The first grapheme boundary after `offset` (the text's length when there is none) and the last
// one before it (0 when there is none): the neighbours of `offset` in grapheme_boundaries(text).
size_t next_grapheme_boundary(std::string_view text, size_t offset);
size_t previous_grapheme_boundary(std::string_view text, size_t offset);

// One piece of the text between two word boundaries: a word, a run of spaces, a punctuation mark.
struct WordSegment {
    size_t start = 0, end = 0;
    bool alphanumeric = false;  // holds at least one Alphabetic or Number character
    bool operator==(const WordSegment&) const = default;
};

// The word-boundary segments of the text, in order, covering it without gaps. The boundaries are
// the default word rules of Unicode text segmentation, with no tailoring by language or
// dictionary: "a:b" is one segment, Thai letters are segments of their own.
std::vector<WordSegment> word_segments(std::string_view text);

}  // namespace ui
