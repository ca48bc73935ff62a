#include "ui/text_boundaries.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <array>
#include <cstdint>

#include "ui/utf8.h"

namespace ui {

namespace {

// The length of the well-formed UTF-8 run starting at byte i: 0 when byte i is not UTF-8.
size_t valid_run(std::string_view s, size_t i) {
    size_t j = i;
    while (j < s.size()) {
        if (static_cast<unsigned char>(s[j]) < 0x80) {
            ++j;
            continue;
        }
        char32_t c = 0;
        const size_t len = utf8_sequence(s, j, c);
        if (len == 0) break;
        j += len;
    }
    return j - i;
}

// A well-formed run of the text, or one byte that is not UTF-8. ICU reads a cut sequence as one
// character, so each run is handed to it on its own.
struct Piece {
    size_t start = 0, end = 0;
    bool valid = false;
};

// The piece holding byte `offset` (< the text's length).
Piece piece_at(std::string_view text, size_t offset) {
    for (size_t i = 0;;) {
        const size_t run = valid_run(text, i);
        if (run == 0) {
            if (offset == i) return {i, i + 1, false};
            ++i;
        } else if (offset < i + run) {
            return {i, i + run, true};
        } else {
            i += run;
        }
    }
}

// ICU's grapheme iterator, one per thread, reading each run as UTF-8 in place.
class CharacterBreaks {
public:
    CharacterBreaks() {
        UErrorCode status = U_ZERO_ERROR;
        iterator_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) iterator_ = nullptr;
    }
    ~CharacterBreaks() {
        if (iterator_) ubrk_close(iterator_);
        utext_close(&text_);
    }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    // The iterator over `run` (well-formed UTF-8); none when ICU is not usable.
    UBreakIterator* over(std::string_view run) {
        if (!iterator_) return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, run.data(), static_cast<int64_t>(run.size()), &status);
        ubrk_setUText(iterator_, &text_, &status);
        return U_SUCCESS(status) ? iterator_ : nullptr;
    }

private:
    UBreakIterator* iterator_ = nullptr;
    UText text_ = UTEXT_INITIALIZER;  // outlives its use by the iterator
};

CharacterBreaks& character_breaks() {
    thread_local CharacterBreaks breaks;
    return breaks;
}

// Without ICU each scalar value stands alone.
size_t next_scalar(std::string_view run, size_t i) {
    char32_t c = 0;
    const size_t len = utf8_sequence(run, i, c);
    return i + (len == 0 ? 1 : len);
}

// Calls `visit` with the end of every grapheme cluster of a well-formed run, in order.
template <class Visit>
void each_cluster_end(std::string_view run, Visit visit) {
    UBreakIterator* it = character_breaks().over(run);
    if (!it) {
        for (size_t i = 0; i < run.size();) visit(i = next_scalar(run, i));
        return;
    }
    ubrk_first(it);
    for (int32_t p = ubrk_next(it); p != UBRK_DONE; p = ubrk_next(it)) {
        visit(static_cast<size_t>(p));
    }
}

// Word_Break property values, with a class of our own for bytes that are not UTF-8.
enum class Wb : uint8_t {
    Other,
    CR,
    LF,
    Newline,
    Extend,
    Zwj,
    Format,
    RegionalIndicator,
    Katakana,
    HebrewLetter,
    ALetter,
    SingleQuote,
    DoubleQuote,
    MidNumLet,
    MidLetter,
    MidNum,
    Numeric,
    ExtendNumLet,
    WSegSpace,
    Invalid,
};

Wb word_break_of(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_WORD_BREAK)) {
        case U_WB_CR:
            return Wb::CR;
        case U_WB_LF:
            return Wb::LF;
        case U_WB_NEWLINE:
            return Wb::Newline;
        case U_WB_EXTEND:
            return Wb::Extend;
        case U_WB_ZWJ:
            return Wb::Zwj;
        case U_WB_FORMAT:
            return Wb::Format;
        case U_WB_REGIONAL_INDICATOR:
            return Wb::RegionalIndicator;
        case U_WB_KATAKANA:
            return Wb::Katakana;
        case U_WB_HEBREW_LETTER:
            return Wb::HebrewLetter;
        case U_WB_ALETTER:
            return Wb::ALetter;
        case U_WB_SINGLE_QUOTE:
            return Wb::SingleQuote;
        case U_WB_DOUBLE_QUOTE:
            return Wb::DoubleQuote;
        case U_WB_MIDNUMLET:
            return Wb::MidNumLet;
        case U_WB_MIDLETTER:
            return Wb::MidLetter;
        case U_WB_MIDNUM:
            return Wb::MidNum;
        case U_WB_NUMERIC:
            return Wb::Numeric;
        case U_WB_EXTENDNUMLET:
            return Wb::ExtendNumLet;
        case U_WB_WSEGSPACE:
            return Wb::WSegSpace;
        default:
            return Wb::Other;
    }
}

// A word's characters: Alphabetic, or of general category Number.
bool alphanumeric(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    return u_hasBinaryProperty(u, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

struct CharClass {
    Wb wb = Wb::Other;
    bool alphanumeric = false;
};

// ASCII, the common case, without a property lookup per character.
const std::array<CharClass, 128>& ascii_classes() {
    static const std::array<CharClass, 128> table = [] {
        std::array<CharClass, 128> t;
        for (char32_t c = 0; c < 128; ++c) t[c] = {word_break_of(c), alphanumeric(c)};
        return t;
    }();
    return table;
}

struct Char {
    size_t start;
    CharClass cls;
};

// Characters that attach to the one before them (a mark, a format control, a joiner).
bool ignorable(Wb w) { return w == Wb::Extend || w == Wb::Format || w == Wb::Zwj; }
// Characters with a boundary on both sides.
bool hard(Wb w) { return w == Wb::CR || w == Wb::LF || w == Wb::Newline || w == Wb::Invalid; }
bool letter(Wb w) { return w == Wb::ALetter || w == Wb::HebrewLetter; }
bool mid_num_let_q(Wb w) { return w == Wb::MidNumLet || w == Wb::SingleQuote; }

bool pictographic(std::string_view text, size_t at) {
    char32_t c = 0;
    if (utf8_sequence(text, at, c) == 0) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EXTENDED_PICTOGRAPHIC);
}

// The word rules between chars[i - 1] and chars[i]. `last` is the character before i that the
// rules look back at (marks and joiners skipped), `before` the one before that, and `regional`
// the number of regional indicators that end at `last`.
bool breaks_before(std::string_view text, const std::vector<Char>& chars, size_t i, size_t last,
                   size_t before, size_t regional) {
    const Wb a = chars[i - 1].cls.wb, b = chars[i].cls.wb;
    if (a == Wb::CR && b == Wb::LF) return false;
    if (hard(a) || hard(b)) return true;
    if (a == Wb::Zwj && pictographic(text, chars[i].start)) return false;
    if (a == Wb::WSegSpace && b == Wb::WSegSpace) return false;
    if (ignorable(b)) return false;
    const Wb prev = chars[last].cls.wb;
    const Wb prev2 = before == SIZE_MAX ? Wb::Other : chars[before].cls.wb;
    const auto next_after = [&] {
        size_t q = i + 1;
        while (q < chars.size() && ignorable(chars[q].cls.wb)) ++q;
        return q < chars.size() ? chars[q].cls.wb : Wb::Other;
    };
    if (letter(prev) && letter(b)) return false;
    if (letter(prev) && (b == Wb::MidLetter || mid_num_let_q(b)) && letter(next_after())) {
        return false;
    }
    if (letter(prev2) && (prev == Wb::MidLetter || mid_num_let_q(prev)) && letter(b)) return false;
    if (prev == Wb::HebrewLetter && b == Wb::SingleQuote) return false;
    if (prev == Wb::HebrewLetter && b == Wb::DoubleQuote && next_after() == Wb::HebrewLetter) {
        return false;
    }
    if (prev2 == Wb::HebrewLetter && prev == Wb::DoubleQuote && b == Wb::HebrewLetter) {
        return false;
    }
    if ((prev == Wb::Numeric || letter(prev)) && b == Wb::Numeric) return false;
    if (prev == Wb::Numeric && letter(b)) return false;
    if (prev2 == Wb::Numeric && (prev == Wb::MidNum || mid_num_let_q(prev)) && b == Wb::Numeric) {
        return false;
    }
    if (prev == Wb::Numeric && (b == Wb::MidNum || mid_num_let_q(b)) &&
        next_after() == Wb::Numeric) {
        return false;
    }
    if (prev == Wb::Katakana && b == Wb::Katakana) return false;
    if ((letter(prev) || prev == Wb::Numeric || prev == Wb::Katakana || prev == Wb::ExtendNumLet) &&
        b == Wb::ExtendNumLet) {
        return false;
    }
    if (prev == Wb::ExtendNumLet && (letter(b) || b == Wb::Numeric || b == Wb::Katakana)) {
        return false;
    }
    // Regional indicators pair up into flags.
    if (prev == Wb::RegionalIndicator && b == Wb::RegionalIndicator && regional % 2 == 1) {
        return false;
    }
    return true;
}

}  // namespace

std::vector<size_t> grapheme_boundaries(std::string_view text) {
    std::vector<size_t> out{0};
    for (size_t i = 0; i < text.size();) {
        const size_t run = valid_run(text, i);
        if (run == 0) {
            out.push_back(++i);
            continue;
        }
        each_cluster_end(text.substr(i, run), [&](size_t end) { out.push_back(i + end); });
        i += run;
    }
    return out;
}

size_t next_grapheme_boundary(std::string_view text, size_t offset) {
    if (offset >= text.size()) return text.size();
    const Piece piece = piece_at(text, offset);
    if (!piece.valid) return piece.end;
    const std::string_view run = text.substr(piece.start, piece.end - piece.start);
    const size_t local = offset - piece.start;
    UBreakIterator* it = character_breaks().over(run);
    if (!it) return piece.start + next_scalar(run, local);
    const int32_t p = ubrk_following(it, static_cast<int32_t>(local));
    return p == UBRK_DONE ? piece.end : piece.start + static_cast<size_t>(p);
}

size_t previous_grapheme_boundary(std::string_view text, size_t offset) {
    if (offset == 0 || text.empty()) return 0;
    offset = std::min(offset, text.size());
    const Piece piece = piece_at(text, offset - 1);
    if (!piece.valid) return piece.start;
    const std::string_view run = text.substr(piece.start, piece.end - piece.start);
    const size_t local = offset - piece.start;
    UBreakIterator* it = character_breaks().over(run);
    if (!it) {
        size_t best = 0;
        for (size_t i = 0; i < local; i = next_scalar(run, i)) best = i;
        return piece.start + best;
    }
    // ICU takes an offset inside a character as its start, which may itself be a boundary.
    size_t at = local;
    while (at > 0 && (static_cast<unsigned char>(run[at]) & 0xC0) == 0x80) --at;
    if (at < local && ubrk_isBoundary(it, static_cast<int32_t>(at))) return piece.start + at;
    const int32_t p = ubrk_preceding(it, static_cast<int32_t>(at));
    return p == UBRK_DONE ? piece.start : piece.start + static_cast<size_t>(p);
}

std::vector<WordSegment> word_segments(std::string_view text) {
    thread_local std::vector<Char> chars;
    chars.clear();
    const auto& ascii = ascii_classes();
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            chars.push_back({i, ascii[byte]});
            ++i;
            continue;
        }
        char32_t c = 0;
        const size_t len = utf8_sequence(text, i, c);
        if (len == 0) {
            chars.push_back({i, {Wb::Invalid, false}});
            ++i;
        } else {
            chars.push_back({i, {word_break_of(c), alphanumeric(c)}});
            i += len;
        }
    }
    std::vector<WordSegment> out;
    if (chars.empty()) return out;
    size_t segment = 0, last = 0, before = SIZE_MAX;
    size_t regional = chars[0].cls.wb == Wb::RegionalIndicator ? 1 : 0;
    bool alnum = chars[0].cls.alphanumeric;
    for (size_t i = 1; i <= chars.size(); ++i) {
        if (i == chars.size() || breaks_before(text, chars, i, last, before, regional)) {
            const size_t end = i == chars.size() ? text.size() : chars[i].start;
            out.push_back({chars[segment].start, end, alnum});
            segment = i;
            alnum = false;
        }
        if (i == chars.size()) break;
        const CharClass& cls = chars[i].cls;
        alnum |= cls.alphanumeric;
        if (!ignorable(cls.wb)) {
            regional = cls.wb == Wb::RegionalIndicator ? regional + 1 : 0;
            before = last;
            last = i;
        }
    }
    return out;
}

}  // namespace ui
