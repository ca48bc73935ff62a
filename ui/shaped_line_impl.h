#pragma once

// Inside ui/ only: the Qt side of a shaped line.

#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <memory>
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
};

// Draws the clusters of `impl.apart` over their stand-ins, for a line drawn at `origin`.
void paint_colour_clusters(const ShapedLine::Impl& impl, QPainter& painter, QPointF origin);

// The same text in UTF-16 with the offset tables both ways. Bytes inside a character map to
// the character's start; invalid bytes become U+FFFD, one per byte.
void convert_utf8(std::string_view text, QString& utf16, std::vector<uint32_t>& utf16_at_byte,
                  std::vector<uint32_t>& byte_at_utf16);

}  // namespace ui
