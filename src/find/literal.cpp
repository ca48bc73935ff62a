// The find bar's matcher on PCRE2: the search text is compiled as a literal in UTF-8 mode, so
// its special characters stand for themselves and case is folded by Unicode's rules.
#include "find/literal.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "api/white_space.h"

namespace find {

struct Matcher::Code {
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

namespace {

std::size_t scalars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// One set of match offsets per thread, enough for the whole match; made once.
pcre2_match_data* match_data() {
    struct Owned {
        pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
        ~Owned() { pcre2_match_data_free(data); }
    };
    thread_local Owned owned;
    return owned.data;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> Matcher::first(std::string_view text) const {
    pcre2_match_data* data = match_data();
    if (!code_ || !data) return std::nullopt;
    // Bytes that are not UTF-8 cannot be part of a match, and need no check before.
    const int got = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                0, 0, data, nullptr);
    if (got < 0) return std::nullopt;
    const PCRE2_SIZE* at = pcre2_get_ovector_pointer(data);
    return std::pair<std::size_t, std::size_t>{at[0], at[1]};
}

std::optional<Matcher> literal(std::string_view query) {
    const std::string_view text = api::trim_white(query);
    if (text.empty() || scalars(text) > kLongestQuery) return std::nullopt;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                      PCRE2_LITERAL | PCRE2_UTF | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF, &error,
                      &offset, nullptr);
    // Only a text that is not UTF-8 itself fails; it matches nothing.
    if (!code) return std::nullopt;
    // Without a JIT on this machine the interpreter matches instead.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    auto owned = std::make_shared<Matcher::Code>();
    owned->code = code;
    Matcher matcher;
    matcher.code_ = std::move(owned);
    return matcher;
}

}  // namespace find
