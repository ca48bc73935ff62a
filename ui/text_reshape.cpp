// Reshaping an edited line around its edit only. Rows are broken greedily from each row's start,
// so the rows before the edit stand, and once a row after it starts where an old row started,
// every row from there on is the old one. Stretches start and end after a space, where shaping
// does not reach across.
#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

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

std::unique_ptr<ShapedLine::Impl> reshape_around_edit(const ShapedLine::Impl& before,
                                                      std::string_view text,
                                                      const ShapeStretch& shape) {
    // Right-to-left text is ordered over the whole line; a cut line has no rows to keep; Qt
    // measures a tab where it last laid it out, which need not be in its own row.
    if (before.bidi || before.truncated || !before.wrap || before.runs.size() != 1 ||
        before.row_list.empty() || text.empty() || has_bidi(text) ||
        text.find('\t') != std::string_view::npos) {
        return nullptr;
    }
    const std::string_view old = before.text;
    if (old == text) return nullptr;
    // Qt shapes a longer line in pieces of this many UTF-16 units counted from the line's start,
    // which a stretch would not cut where the whole line is cut.
    constexpr size_t kLongest = 4096;
    if (static_cast<size_t>(before.utf16.size()) > kLongest || text.size() > kLongest * 3)
        return nullptr;
    // The edit: old[p, old_end) became text[p, new_end).
    const size_t p = common_prefix(old, text);
    const size_t q = common_suffix(old, text, std::min(old.size(), text.size()) - p);
    const size_t old_end = old.size() - q, new_end = text.size() - q;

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
        auto stretch = shape(std::string(text.substr(s, w - s)));
        if (!stretch || stretch->row_list.empty()) return nullptr;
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

        auto impl = std::make_unique<ShapedLine::Impl>();
        impl->text = std::string(text);
        convert_utf8(impl->text, impl->utf16, impl->utf16_at_byte, impl->byte_at_utf16);
        if (static_cast<size_t>(impl->utf16.size()) > kLongest) return nullptr;
        impl->runs = stretch->runs;
        impl->runs.front().length = impl->text.size();
        impl->run_fonts = stretch->run_fonts;
        impl->font_size = before.font_size;
        impl->line_height = before.line_height;
        impl->wrap = before.wrap;
        const int s16 = static_cast<int>(impl->to_utf16(s));
        const int shift16 =
            static_cast<int>(impl->utf16.size()) - static_cast<int>(before.utf16.size());
        const int stretch_end16 = used < new_rows.size() ? new_rows[used].start16
                                                         : static_cast<int>(stretch->utf16.size());
        const int old_from16 =
            meet < n ? before.row_list[meet].start16 : static_cast<int>(before.utf16.size());

        auto& rows = impl->row_list;
        rows.reserve(r + used + (n - meet));
        rows.insert(rows.end(), before.row_list.begin(), before.row_list.begin() + r);
        for (size_t j = 0; j < used; ++j) rows.push_back(shifted(new_rows[j], s16));
        for (size_t k = meet; k < n; ++k) rows.push_back(shifted(before.row_list[k], shift16));

        for (const auto& a : before.apart) {
            if (a.start16 < s16) impl->apart.push_back(a);
        }
        for (auto a : stretch->apart) {
            if (a.start16 >= stretch_end16) break;
            a.start16 += s16;
            a.end16 += s16;
            impl->apart.push_back(a);
        }
        for (auto a : before.apart) {
            if (a.start16 < old_from16) continue;
            a.start16 += shift16;
            a.end16 += shift16;
            impl->apart.push_back(a);
        }

        for (const Row& row : rows) {
            impl->width = std::max(impl->width, static_cast<float>(row.qt().naturalTextWidth()));
        }
        impl->rows = rows.size();
        impl->baseline = impl->row_top(0) + static_cast<float>(rows.front().ascent);
        return impl;
    }
    return nullptr;
}

}  // namespace ui
