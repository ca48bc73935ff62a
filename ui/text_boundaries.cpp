#include "ui/text_boundaries.h"

#include "ui/utf8.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace ui {

namespace {

// The text in UTF-16 with, for every UTF-16 index, the byte offset it came from.
struct Utf16Text {
    QString text;
    std::vector<size_t> byte_at;  // one more entry than text units: the end
};

// Bytes that are not UTF-8 read as U+FFFD, one byte each.
size_t sequence_length(std::string_view s, size_t i, char32_t& c) {
    const size_t len = utf8_sequence(s, i, c);
    if (len != 0) return len;
    c = 0xFFFD;
    return 1;
}

Utf16Text to_utf16(std::string_view s) {
    Utf16Text out;
    out.text.reserve(static_cast<qsizetype>(s.size()));
    out.byte_at.reserve(s.size() + 1);
    for (size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const size_t len = sequence_length(s, i, c);
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            out.text.append(QChar(static_cast<char16_t>(0xD800 + (v >> 10))));
            out.text.append(QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
            out.byte_at.push_back(i);
            out.byte_at.push_back(i);
        } else {
            out.text.append(QChar(static_cast<char16_t>(c)));
            out.byte_at.push_back(i);
        }
        i += len;
    }
    out.byte_at.push_back(s.size());
    return out;
}

template <class Visit>
void each_boundary(const Utf16Text& t, QTextBoundaryFinder::BoundaryType type, Visit visit) {
    if (t.text.isEmpty()) {
        visit(0, 0);
        return;
    }
    QTextBoundaryFinder finder(type, t.text);
    finder.toStart();
    for (qsizetype p = 0; p >= 0; p = finder.toNextBoundary()) {
        visit(static_cast<size_t>(p), t.byte_at[static_cast<size_t>(p)]);
    }
}

bool has_letter_or_number(const QString& text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < to && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (QChar::isLetterOrNumber(c)) return true;
    }
    return false;
}

}  // namespace

std::vector<size_t> grapheme_boundaries(std::string_view text) {
    const Utf16Text t = to_utf16(text);
    std::vector<size_t> out;
    each_boundary(t, QTextBoundaryFinder::Grapheme,
                  [&](size_t, size_t byte) { out.push_back(byte); });
    return out;
}

std::vector<WordSegment> word_segments(std::string_view text) {
    const Utf16Text t = to_utf16(text);
    std::vector<WordSegment> out;
    size_t prev_unit = 0, prev_byte = 0;
    bool first = true;
    each_boundary(t, QTextBoundaryFinder::Word, [&](size_t unit, size_t byte) {
        if (!first && byte > prev_byte) {
            out.push_back({prev_byte, byte,
                           has_letter_or_number(t.text, static_cast<qsizetype>(prev_unit),
                                                static_cast<qsizetype>(unit))});
        }
        first = false;
        prev_unit = unit, prev_byte = byte;
    });
    return out;
}

}  // namespace ui
