#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {

// Unicode text segmentation on UTF-8 text, answered in byte offsets. Bytes that are not valid
// UTF-8 count as one character each.

// Where each extended grapheme cluster begins, in order, followed by the text's length.
// An empty text gives {0}.
std::vector<size_t> grapheme_boundaries(std::string_view text);

// One piece of the text between two word boundaries: a word, a run of spaces, a punctuation mark.
struct WordSegment {
    size_t start = 0, end = 0;
    bool alphanumeric = false;  // holds at least one letter or number
    bool operator==(const WordSegment&) const = default;
};

// The word-boundary segments of the text, in order, covering it without gaps.
std::vector<WordSegment> word_segments(std::string_view text);

}  // namespace ui
