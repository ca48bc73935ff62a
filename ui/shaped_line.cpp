// What a shaped line answers about its rows, and drawing them.
#include <QColor>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui/shaped_line_impl.h"

namespace ui {

ShapedLine::ShapedLine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl type to delete it.
ShapedLine::~ShapedLine() = default;

const std::string& ShapedLine::text() const { return impl_->text; }
// rows starts at 1 even for text without a Qt line, so unwrapped text gives 0.
size_t ShapedLine::wrap_count() const { return impl_->rows - 1; }
float ShapedLine::width() const { return impl_->width; }
float ShapedLine::line_height() const { return impl_->line_height; }
float ShapedLine::baseline() const { return impl_->baseline; }
bool ShapedLine::truncated() const { return impl_->truncated; }

// end16 is exclusive: with rows ending at 10 and 18, position 9 is in row 0 and 10 in row 1.
// Positions from 18 on fall to the last row. An empty list also gives 0, so callers check for that
// before indexing.
size_t ShapedLine::Impl::row_of(int pos16) const {
    for (size_t i = 0; i < row_list.size(); ++i) {
        if (pos16 < row_list[i].end16) return i;
    }
    return row_list.empty() ? 0 : row_list.size() - 1;
}

bool ShapedLine::Impl::whole() const {
    for (size_t i = 0; i < row_list.size(); ++i) {
        const Row& r = row_list[i];
        // Each row must come from the first row's block, be the line of the same number there, and
        // have its text start at the line's own start.
        if (r.block != row_list.front().block || r.line != static_cast<int>(i) || r.offset16 != 0) {
            return false;
        }
    }
    // The block may hold more lines than are listed here; drawing its whole layout would then draw
    // those too.
    return row_list.empty() ||
           row_list.front().block->layout->lineCount() == static_cast<int>(row_list.size());
}

std::vector<ShapedLine::Row> ShapedLine::row_boxes() const {
    std::vector<Row> rows;
    for (size_t i = 0; i < impl_->row_list.size(); ++i) {
        const Impl::Row& row = impl_->row_list[i];
        const QTextLine line = row.qt();
        Row r;
        r.start = impl_->to_byte(row.start16);
        r.end = impl_->to_byte(row.end16);
        // The top comes from the row number, not from Qt's line position, which painting changes
        // and which other lines sharing the block may have set.
        r.bounds = {{static_cast<float>(line.x()), static_cast<float>(i) * impl_->line_height},
                    {static_cast<float>(line.naturalTextWidth()), impl_->line_height}};
        rows.push_back(r);
    }
    // Text without a Qt line still gets one box of zero width and full height, so the result is
    // never empty.
    if (rows.empty()) rows.push_back({0, 0, {{0, 0}, {0, impl_->line_height}}});
    return rows;
}

Point ShapedLine::position_for_index(size_t index) const {
    if (impl_->row_list.empty()) return {0, 0};
    const int pos = static_cast<int>(impl_->to_utf16(index));
    const size_t row = impl_->row_of(pos);
    const Impl::Row& r = impl_->row_list[row];
    // Qt counts positions from the start of the block's text: position 27 in a block starting at
    // 20 is asked for as 7.
    return {static_cast<float>(r.qt().cursorToX(pos - r.offset16)),
            static_cast<float>(row) * impl_->line_height};
}

ShapedLine::Hit ShapedLine::index_for_position(Point point) const {
    const auto& rows = impl_->row_list;
    if (rows.empty()) return {0, false};
    // A line height of zero or less would break the division below.
    const float lh = impl_->line_height > 0 ? impl_->line_height : 1;
    // Points above or below the text use the first or last row. With a line height of 20, y 45
    // gives row 2 if there is one.
    const int row = std::clamp(static_cast<int>(std::floor(point.y / lh)), 0,
                               static_cast<int>(rows.size()) - 1);
    const Impl::Row& r = rows[static_cast<size_t>(row)];
    const QTextLine line = r.qt();
    int pos = r.offset16 + line.xToCursor(point.x, QTextLine::CursorBetweenCharacters);
    const int start = r.start16, end = r.end16;
    // Over a cluster drawn apart, its own glyphs decide, as they would in the line.
    for (const Impl::Apart& a : impl_->apart) {
        if (a.start16 < start || a.start16 >= end) continue;
        const qreal from = line.cursorToX(a.start16 - r.offset16);
        const qreal to = line.cursorToX(a.end16 - r.offset16);
        const qreal left = std::min(from, to), right = std::max(from, to);
        // The right edge is excluded, so a point between two touching clusters belongs to one of
        // them.
        if (point.x < left || point.x >= right) continue;
        const QTextLine own = a.cluster->layout->lineAt(0);
        // Measures from the edge where the cluster's text begins. In right-to-left text, with from
        // 80 and to 60, a point at 75 is 5 inside.
        const qreal inside = from <= to ? point.x - left : right - point.x;
        pos = a.start16 + own.xToCursor(own.x() + inside, QTextLine::CursorBetweenCharacters);
        break;
    }
    // The index is still the nearest one when the point lies outside the text; exact tells the two
    // cases apart.
    const bool exact = point.y >= 0 && point.y < lh * static_cast<float>(impl_->rows) &&
                       point.x >= 0 && point.x <= line.naturalTextWidth();
    return {impl_->to_byte(pos), exact};
}

std::vector<Bounds> ShapedLine::range_bounds(size_t start, size_t end) const {
    std::vector<Bounds> out;
    // The ends may come in either order, as from a selection dragged backwards.
    if (end < start) std::swap(start, end);
    const int s16 = static_cast<int>(impl_->to_utf16(start));
    const int e16 = static_cast<int>(impl_->to_utf16(end));
    const auto& rows = impl_->row_list;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int ls = rows[i].start16, le = rows[i].end16;
        const int a = std::max(s16, ls), b = std::min(e16, le);
        // Rows the range only touches are skipped, except for an empty range, which yields one
        // zero-width box in the row row_of picks. With rows 0 to 10 and 10 to 18, range 4 to 12
        // gives two boxes, 4 to 10 gives one, and 10 to 10 gives one in the second row.
        if (a > b || (a == b && !(s16 == e16 && impl_->row_of(s16) == i))) continue;
        const QTextLine line = rows[i].qt();
        const float x1 = static_cast<float>(line.cursorToX(a - rows[i].offset16));
        const float x2 = static_cast<float>(line.cursorToX(b - rows[i].offset16));
        // In right-to-left text the later position lies further left, hence the minimum and the
        // absolute width.
        out.push_back({{std::min(x1, x2), static_cast<float>(i) * impl_->line_height},
                       {std::abs(x2 - x1), impl_->line_height}});
    }
    return out;
}

void paint_rows(const ShapedLine::Impl& impl, QPainter& painter, QPointF origin) {
    // Rows of an edited line share their blocks with the line before the edit, where they may
    // sit in other rows: each is put in its place here before it is drawn.
    for (size_t r = 0; r < impl.row_list.size(); ++r) {
        // A QTextLine is a handle into its layout, so setting the position on this copy moves the
        // line in the shared block.
        QTextLine line = impl.row_list[r].qt();
        line.setPosition(QPointF(line.x(), impl.line_y(r)));
    }
    // When the rows are exactly the block's lines, one call draws them all; otherwise only the
    // listed rows are drawn, one by one.
    if (impl.whole()) {
        if (!impl.row_list.empty()) impl.row_list.front().block->layout->draw(&painter, origin);
        return;
    }
    for (const ShapedLine::Impl::Row& row : impl.row_list) row.qt().draw(&painter, origin);
}

void paint_colour_clusters(const ShapedLine::Impl& impl, QPainter& painter, QPointF origin) {
    for (const ShapedLine::Impl::Apart& a : impl.apart) {
        const size_t r = impl.row_of(a.start16);
        const ShapedLine::Impl::Row& row = impl.row_list[r];
        QTextLine line = row.qt();
        // Placed again here, so the result does not depend on paint_rows having run for this line
        // just before.
        line.setPosition(QPointF(line.x(), impl.line_y(r)));
        // The cluster's left edge, in either direction of text.
        const qreal x = std::min(line.cursorToX(a.start16 - row.offset16),
                                 line.cursorToX(a.end16 - row.offset16));
        // Placed inside its own layout as the line places it, so that the same sums give its
        // glyphs' place.
        QTextLine own = a.cluster->layout->lineAt(0);
        // Puts both on one baseline: a line at y 4 with ascent 15 has its baseline at 19, so a
        // cluster with ascent 18 goes to y 1. The cluster is held by a shared pointer, so this is
        // set before each draw.
        own.setPosition(QPointF(x, line.y() + line.ascent() - own.ascent()));
        const Rgba c = to_rgba(impl.runs[a.run].color);
        // Parts of the cluster without colours of their own are drawn with the pen, so it takes
        // the run's text colour.
        painter.setPen(QColor(c.r, c.g, c.b, c.a));
        a.cluster->layout->draw(&painter, origin);
    }
}

}  // namespace ui
