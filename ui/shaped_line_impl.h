#pragma once

// Inside ui/ only: the Qt side of a shaped line.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <string>
#include <vector>

#include "ui/text_system.h"

namespace ui {

struct ShapedLine::Impl {
    std::string text;  // UTF-8, as shaped (with "…" when truncated)
    QString utf16;
    std::vector<uint32_t> utf16_at_byte;  // text.size() + 1 entries
    std::vector<uint32_t> byte_at_utf16;  // utf16.size() + 1 entries
    std::unique_ptr<QTextLayout> layout;
    std::vector<TextRun> runs;
    std::vector<QFont> run_fonts;  // one per run
    float line_height = 0;
    float width = 0;
    float baseline = 0;
    size_t rows = 1;
    bool truncated = false;

    uint32_t to_utf16(size_t byte) const {
        return utf16_at_byte[std::min(byte, utf16_at_byte.size() - 1)];
    }
    size_t to_byte(int utf16_index) const {
        const size_t i = static_cast<size_t>(std::max(0, utf16_index));
        return byte_at_utf16[std::min(i, byte_at_utf16.size() - 1)];
    }
};

// The same text in UTF-16 with the offset tables both ways. Bytes inside a character map to
// the character's start; invalid bytes become U+FFFD, one per byte.
void convert_utf8(std::string_view text, QString& utf16, std::vector<uint32_t>& utf16_at_byte,
                  std::vector<uint32_t>& byte_at_utf16);

}  // namespace ui
