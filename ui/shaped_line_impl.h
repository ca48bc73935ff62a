#pragma once

// Inside ui/ only: the Qt side of a shaped line.

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/text_system.h"

namespace ui {

// A cluster that a colour font draws, shaped once on its own. Each time a line holding colour
// glyphs is shaped, their advances are decoded from the glyphs' pictures; so a line holds a
// stand-in as wide (the cluster in its own font, not drawn, spaced out to the width) and the
// cluster is drawn over it.
struct ColourCluster {
    std::unique_ptr<QTextLayout> layout;  // the cluster alone on one line, moved where it is drawn
    qreal spacing = 0;                    // the stand-in's letter spacing
    qreal ascent = 0, descent = 0;        // what the line would take for it
};

// A stretch of a line's text shaped and wrapped in one go. A line edited since it was shaped
// takes rows from several: the new one around the edit and the older ones before and after.
struct TextBlock {
    std::unique_ptr<QTextLayout> layout;
};

struct ShapedLine::Impl {
    std::string text;  // UTF-8, as shaped (with "…" when truncated)
    QString utf16;
    std::vector<uint32_t> utf16_at_byte;  // text.size() + 1 entries
    std::vector<uint32_t> byte_at_utf16;  // utf16.size() + 1 entries
    std::vector<TextRun> runs;
    std::vector<QFont> run_fonts;  // one per run
    float font_size = 0;
    float line_height = 0;
    std::optional<float> wrap;
    float width = 0;
    float baseline = 0;
    size_t rows = 1;
    bool truncated = false;
    bool bidi = false;        // holds right-to-left text: its rows depend on the whole line
    bool evenly_cut = false;  // Qt shapes it in pieces of kShapedPiece units from its start

    struct Row {
        std::shared_ptr<const TextBlock> block;
        int line = 0;                   // its line in the block's layout
        int offset16 = 0;               // where the block's text starts in utf16
        int start16 = 0, end16 = 0;     // its text in utf16, with its trailing spaces
        qreal ascent = 0, descent = 0;  // as if its colour clusters were shaped in it
        QTextLine qt() const { return block->layout->lineAt(line); }
    };
    std::vector<Row> row_list;  // empty when Qt made no line

    struct Apart {
        int start16, end16;  // the cluster's UTF-16 range
        size_t run;
        std::shared_ptr<const ColourCluster> cluster;
    };
    std::vector<Apart> apart;  // in text order

    uint32_t to_utf16(size_t byte) const {
        return utf16_at_byte[std::min(byte, utf16_at_byte.size() - 1)];
    }
    size_t to_byte(int utf16_index) const {
        const size_t i = static_cast<size_t>(std::max(0, utf16_index));
        return byte_at_utf16[std::min(i, byte_at_utf16.size() - 1)];
    }
    // The top of row `r` from the line's top: rows sit centred in their line height.
    float row_top(size_t r) const {
        const float glyph_height = static_cast<float>(row_list[r].ascent + row_list[r].descent);
        return static_cast<float>(r) * line_height + (line_height - glyph_height) / 2;
    }
    // Where row `r`'s Qt line goes for its glyphs to sit on the row's baseline.
    qreal line_y(size_t r) const {
        return row_top(r) + (row_list[r].ascent - row_list[r].qt().ascent());
    }
    // The row of a UTF-16 position; a position at a wrap boundary starts the next row.
    size_t row_of(int pos16) const;
    // Whether its rows are those of its single block in order, as one shaping makes them.
    bool whole() const;
};

// Draws the rows of a line at `origin`.
void paint_rows(const ShapedLine::Impl& impl, QPainter& painter, QPointF origin);

// Draws the clusters of `impl.apart` over their stand-ins, for a line drawn at `origin`.
void paint_colour_clusters(const ShapedLine::Impl& impl, QPainter& painter, QPointF origin);

// The same text in UTF-16 with the offset tables both ways. Bytes inside a character map to
// the character's start; invalid bytes become U+FFFD, one per byte.
void convert_utf8(std::string_view text, QString& utf16, std::vector<uint32_t>& utf16_at_byte,
                  std::vector<uint32_t>& byte_at_utf16);

// Whether the text holds a character that runs right to left or changes direction.
bool has_bidi(std::string_view text);

// Qt shapes a line in pieces of at most this many UTF-16 units, counted from where its script
// (or a tab, an object or a line separator) changes.
constexpr int kShapedPiece = 4096;
// Whether Qt cuts the text into pieces only every kShapedPiece units from its start: it is no
// longer, or it is in one script throughout.
bool evenly_cut(std::string_view text, qsizetype utf16_length);

// Shapes text in one plain run the way the edited line was shaped (size, look, width), cut into
// pieces to shape at the given UTF-16 offsets.
using ShapeStretch =
    std::function<std::unique_ptr<ShapedLine::Impl>(std::string text, std::span<const int> cuts16)>;

// `text`, an edit of `before`, with only the rows around the edit shaped again by `shape` and
// the rest taken from `before`; none when the rows could come out otherwise than shaping the
// whole text would make them.
std::unique_ptr<ShapedLine::Impl> reshape_around_edit(const ShapedLine::Impl& before,
                                                      std::string_view text,
                                                      const ShapeStretch& shape);

}  // namespace ui
