#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace find {

// A compiled search text, matched as itself (no character has a meaning of its own) and without
// regard to case, Unicode letters included. Ranges are byte offsets into the UTF-8 text searched.
// Copies share one compiled form.
class Matcher {
public:
    // The byte range [first, second) of the first match in `text`, if any.
    std::optional<std::pair<std::size_t, std::size_t>> first(std::string_view text) const;
    bool found_in(std::string_view text) const { return first(text).has_value(); }

    struct Code;

private:
    friend std::optional<Matcher> literal(std::string_view query);
    std::shared_ptr<const Code> code_;
};

// The longest search text, in Unicode scalar values.
inline constexpr std::size_t kLongestQuery = 512;

// The matcher of a typed search text, trimmed of white space at both ends: none when nothing is
// left or more than `kLongestQuery` characters are.
std::optional<Matcher> literal(std::string_view query);

}  // namespace find
