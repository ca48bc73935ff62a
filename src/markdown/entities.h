#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace markdown {

// The text an entity or numeric character reference stands for ("&amp;" -> "&", "&#35;" and
// "&#x23;" -> "#"). A numeric form of zero, a surrogate or a value past U+10FFFF gives U+FFFD;
// a name that HTML does not define gives nothing, and the reference stays as written.
std::optional<std::string> decode_entity(std::string_view reference);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace markdown
