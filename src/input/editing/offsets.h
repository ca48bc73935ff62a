#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/input_handler.h"

namespace input::editing {

// A range of byte offsets into UTF-8 text, start <= end.
struct ByteRange {
    size_t start = 0, end = 0;
    bool empty() const { return start == end; }
    bool operator==(const ByteRange&) const = default;
};

// A range counted in UTF-16 code units, as the platform's input method speaks.
using Utf16Range = ui::Utf16Range;

// True at 0, at the end, and before every byte that begins a character.
bool is_char_boundary(std::string_view text, size_t offset);

// The offset brought within the text and back to the start of the character it falls in.
size_t clamp_to_char_boundary(std::string_view text, size_t offset);

// UTF-16 length of the characters before byte offset b (a character that b falls inside counts
// whole); at or past the end, the text's whole UTF-16 length.
size_t utf16_from_byte(std::string_view text, size_t b);

// Byte offset of UTF-16 offset u: the end of a character u falls inside, the text's length past it.
size_t byte_from_utf16(std::string_view text, size_t u);

// Decodes the character at a boundary offset; `length` receives its byte length.
char32_t decode_at(std::string_view text, size_t offset, size_t* length = nullptr);

// The character just before a boundary offset > 0.
char32_t decode_before(std::string_view text, size_t offset);

// The single Unicode scalar value a text consists of, if it is exactly one.
std::optional<char32_t> single_scalar(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace input::editing
