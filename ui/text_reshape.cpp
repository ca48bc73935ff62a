// Reshaping an edited line around its edit only. Rows are broken greedily from each row's start,
// so the rows before the edit stand, and once a row after it starts where an old row started,
// every row from there on is the old one. Stretches start and end after a space, where shaping
// does not reach across, and are cut to shape where Qt cuts the whole line.
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ui/char_ranges.h"
#include "ui/shaped_line_impl.h"
#include "ui/utf8.h"

namespace ui {

namespace {

size_t common_prefix(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i + 32 <= n && std::memcmp(a.data() + i, b.data() + i, 32) == 0) i += 32;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// At most `limit` bytes.
size_t common_suffix(std::string_view a, std::string_view b, size_t limit) {
    size_t i = 0;
    while (i + 32 <= limit &&
           std::memcmp(a.data() + a.size() - i - 32, b.data() + b.size() - i - 32, 32) == 0) {
        i += 32;
    }
    while (i < limit && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
    return i;
}

using Row = ShapedLine::Impl::Row;

Row shifted(Row row, int by16) {
    row.offset16 += by16;
    row.start16 += by16;
    row.end16 += by16;
    return row;
}

}  // namespace

bool has_bidi(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        const size_t len = utf8_sequence(text, i, c);
        if (len == 0) {
            ++i;
            continue;
        }
        i += len;
        if (!may_be_bidi(c)) continue;
        switch (u_charDirection(static_cast<UChar32>(c))) {
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
            case U_ARABIC_NUMBER:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE:
                return true;
            default:
                break;
        }
    }
    return false;
}

bool evenly_cut(std::string_view text, qsizetype utf16_length) {
    if (utf16_length <= kShapedPiece) return true;
    UScriptCode script = USCRIPT_INVALID_CODE;
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        const size_t len = std::max<size_t>(1, utf8_sequence(text, i, c));
        i += len;
        if (len == 1 && static_cast<unsigned char>(text[i - 1]) >= 0x80) continue;
        if (c == 0x2028 || c == 0x2029 || c == 0xFFFC || c == '\t') return false;
        UErrorCode error = U_ZERO_ERROR;
        const UScriptCode own =
            c < 0x80 ? (std::isalpha(static_cast<int>(c)) ? USCRIPT_LATIN : USCRIPT_COMMON)
                     : uscript_getScript(static_cast<UChar32>(c), &error);
        if (own == USCRIPT_COMMON || own == USCRIPT_INHERITED || own == USCRIPT_UNKNOWN) continue;
        if (script != USCRIPT_INVALID_CODE && own != script) return false;
        script = own;
    }
    return true;
}

namespace {

// The rows of `into` (which holds its text) from those of `before`, whose text differs only in
// before.text[p, old_end) having become into.text[p, new_end): the rows around it are shaped
// again, in one stretch of at most a piece. False when no stretch of a piece meets the old rows.
bool respan(const ShapedLine::Impl& before, ShapedLine::Impl& into, size_t p, size_t old_end,
            size_t new_end, const ShapeStretch& shape, std::pair<int, int>& fresh16) {
    const std::string_view old = before.text, text = into.text;
    const size_t n = before.row_list.size();
    std::vector<size_t> starts(n);
    for (size_t i = 0; i < n; ++i) starts[i] = before.to_byte(before.row_list[i].start16);
    // The row holding the edit's start.
    size_t r =
        static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), p) - starts.begin()) - 1;
    // The row before broke where it did for this row's first word: an edit in that word may
    // change it too.
    const size_t row_end = r + 1 < n ? starts[r + 1] : old.size();
    const size_t first_space = old.find(' ', starts[r]);
    if (r > 0 && (first_space >= row_end || p <= first_space)) --r;
    while (r > 0 && old[starts[r] - 1] != ' ') --r;
    const size_t s = starts[r];
    const int s16 = static_cast<int>(into.to_utf16(s));

    // Old rows after the edit that start after a space: where the new rows may meet the old.
    std::vector<size_t> meets;
    for (size_t k = r + 1; k < n; ++k) {
        if (starts[k] > old_end && old[starts[k] - 1] == ' ') meets.push_back(k);
    }
    const auto delta = static_cast<ptrdiff_t>(text.size()) - static_cast<ptrdiff_t>(old.size());

    for (const size_t reach : {size_t{1}, size_t{4}, size_t{16}, meets.size()}) {
        // The stretch ends where an old row starts (so past the first place to meet), or at the
        // end of the text.
        const bool to_end = reach >= meets.size();
        const size_t w =
            to_end ? text.size()
                   : static_cast<size_t>(static_cast<ptrdiff_t>(starts[meets[reach]]) + delta);
        const int w16 = static_cast<int>(into.to_utf16(w));
        // Longer, Qt would cut it where the whole line is not cut.
        if (w16 - s16 > kShapedPiece) return false;
        std::vector<int> cuts16;
        for (int cut = (s16 / kShapedPiece + 1) * kShapedPiece; cut < w16; cut += kShapedPiece) {
            cuts16.push_back(cut - s16);
        }
        auto stretch = shape(std::string(text.substr(s, w - s)), cuts16);
        if (!stretch || stretch->row_list.empty()) return false;
        const auto& new_rows = stretch->row_list;
        size_t used = new_rows.size(), meet = n;
        if (!to_end) {
            used = 0;
            for (size_t j = 1; j < new_rows.size(); ++j) {
                const size_t b = s + stretch->to_byte(new_rows[j].start16);
                if (b >= w) break;
                if (b <= new_end || text[b - 1] != ' ') continue;
                const auto old_b = static_cast<size_t>(static_cast<ptrdiff_t>(b) - delta);
                const auto it = std::lower_bound(starts.begin(), starts.end(), old_b);
                if (it != starts.end() && *it == old_b) {
                    used = j;
                    meet = static_cast<size_t>(it - starts.begin());
                    break;
                }
            }
            if (used == 0) continue;
        }

        const int shift16 = static_cast<int>(into.utf16.size() - before.utf16.size());
        const int stretch_end16 = used < new_rows.size() ? new_rows[used].start16
                                                         : static_cast<int>(stretch->utf16.size());
        const int old_from16 =
            meet < n ? before.row_list[meet].start16 : static_cast<int>(before.utf16.size());
        fresh16 = {s16, s16 + stretch_end16};

        auto& rows = into.row_list;
        rows.clear();
        rows.reserve(r + used + (n - meet));
        rows.insert(rows.end(), before.row_list.begin(), before.row_list.begin() + r);
        for (size_t j = 0; j < used; ++j) rows.push_back(shifted(new_rows[j], s16));
        for (size_t k = meet; k < n; ++k) rows.push_back(shifted(before.row_list[k], shift16));

        into.apart.clear();
        for (const auto& a : before.apart) {
            if (a.start16 < s16) into.apart.push_back(a);
        }
        for (auto a : stretch->apart) {
            if (a.start16 >= stretch_end16) break;
            a.start16 += s16;
            a.end16 += s16;
            into.apart.push_back(a);
        }
        for (auto a : before.apart) {
            if (a.start16 < old_from16) continue;
            a.start16 += shift16;
            a.end16 += shift16;
            into.apart.push_back(a);
        }

        into.width = 0;
        for (const Row& row : rows) {
            into.width = std::max(into.width, static_cast<float>(row.qt().naturalTextWidth()));
        }
        into.rows = rows.size();
        into.baseline = into.row_top(0) + static_cast<float>(rows.front().ascent);
        return true;
    }
    return false;
}

}  // namespace

std::unique_ptr<ShapedLine::Impl> reshape_around_edit(const ShapedLine::Impl& before,
                                                      std::string_view text,
                                                      const ShapeStretch& shape) {
    // Right-to-left text is ordered over the whole line; a cut line has no rows to keep; Qt
    // measures a tab where it last laid it out, which need not be in its own row.
    if (before.bidi || before.truncated || !before.wrap || before.runs.size() != 1 ||
        before.row_list.empty() || !before.evenly_cut || text.empty() || has_bidi(text) ||
        text.find('\t') != std::string_view::npos || before.text == text) {
        return nullptr;
    }
    auto impl = std::make_unique<ShapedLine::Impl>();
    impl->text = std::string(text);
    convert_utf8(impl->text, impl->utf16, impl->utf16_at_byte, impl->byte_at_utf16);
    impl->evenly_cut = evenly_cut(impl->text, impl->utf16.size());
    if (!impl->evenly_cut) return nullptr;
    impl->runs = before.runs;
    impl->runs.front().length = impl->text.size();
    impl->run_fonts = before.run_fonts;
    impl->font_size = before.font_size;
    impl->line_height = before.line_height;
    impl->wrap = before.wrap;

    // The edit: old[p, old_end) became text[p, new_end).
    const std::string_view old = before.text;
    const size_t p = common_prefix(old, text);
    const size_t q = common_suffix(old, text, std::min(old.size(), text.size()) - p);
    std::pair<int, int> fresh16;
    if (!respan(before, *impl, p, old.size() - q, text.size() - q, shape, fresh16)) return nullptr;

    // Rows kept from after the edit were shaped in pieces cut where the old text was cut, which
    // the edit moved: the rows around each old and new cut are shaped again.
    const int old16 = static_cast<int>(before.utf16.size());
    const int new16 = static_cast<int>(impl->utf16.size());
    const int shift16 = new16 - old16;
    const int p16 = static_cast<int>(before.to_utf16(p));
    const int edit_end16 = static_cast<int>(before.to_utf16(old.size() - q));
    for (int cut = std::max(1, (p16 + kShapedPiece - 1) / kShapedPiece) * kShapedPiece;
         shift16 != 0 && cut < std::max(old16, new16); cut += kShapedPiece) {
        // The new cut, and the old one where the edit moved it.
        int lo = new16, hi = 0;
        if (cut < new16) lo = hi = cut;
        if (cut < old16 && cut >= edit_end16) {
            lo = std::min(lo, cut + shift16);
            hi = std::max(hi, cut + shift16);
        }
        // A cut parts the characters on either side of it.
        lo = std::max(0, lo - 1);
        hi = std::min(new16 - 1, hi + 1);
        if (lo > hi || (lo >= fresh16.first && hi < fresh16.second)) continue;
        auto next = std::make_unique<ShapedLine::Impl>(*impl);
        const size_t from = impl->to_byte(lo), to = impl->to_byte(hi);
        std::pair<int, int> again;
        if (!respan(*impl, *next, from, to, to, shape, again)) return nullptr;
        impl = std::move(next);
    }
    return impl;
}

}  // namespace ui
