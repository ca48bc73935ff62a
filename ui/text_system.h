#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {

struct Font {
    std::string family;  // empty: the text system's default family
    FontWeight weight = kWeightNormal;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

// A stretch of text in one look. The runs of a text cover it in order; lengths are UTF-8 bytes.
struct TextRun {
    size_t length = 0;
    Font font;
    Hsla color{0, 0, 0, 1};
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    bool operator==(const TextRun&) const = default;
};

struct FontMetrics {
    float ascent = 0, descent = 0;
    float line_height = 0;  // the font's own line spacing
};

// A failure with the chain of causes beneath it.
struct FontLoadError {
    std::string message;
    std::vector<std::string> causes;
    // The message and its causes joined by ": ".
    std::string text() const;
};

// One line of text without line breaks, shaped in its runs and wrapped at a width. Every offset
// is a UTF-8 byte offset into text(); rows are the visual lines, line_height() apart.
class ShapedLine {
public:
    struct Impl;
    explicit ShapedLine(std::unique_ptr<Impl> impl);
    ~ShapedLine();

    const std::string& text() const;
    size_t len() const { return text().size(); }
    size_t wrap_count() const;  // wrap boundaries; rows = wrap_count() + 1
    size_t rows() const { return wrap_count() + 1; }
    float width() const;  // the widest row
    float line_height() const;
    Size size() const { return {width(), line_height() * static_cast<float>(rows())}; }
    float baseline() const;  // of the first row, from the top
    bool truncated() const;  // cut with an ellipsis to fit

    struct Row {
        size_t start = 0, end = 0;  // bytes
        Bounds bounds;              // x from the line's left edge, y = row × line height
    };
    std::vector<Row> row_boxes() const;

    // x of a byte offset and the y of its row.
    Point position_for_index(size_t index) const;
    // The closest byte offset to a point (relative to the line's top-left); exact when the point
    // lies on the text.
    struct Hit {
        size_t index = 0;
        bool exact = false;
    };
    Hit index_for_position(Point point) const;
    // One rectangle per row the byte range touches.
    std::vector<Bounds> range_bounds(size_t start, size_t end) const;

    const Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

using ShapedLinePtr = std::shared_ptr<const ShapedLine>;

struct ShapeOptions {
    std::optional<float> wrap_width;      // none: one row however long
    std::optional<float> truncate_width;  // cut to this width with "…"
    // The line this text was edited from, shaped at the same size, look and width: only the
    // rows around the edit are shaped again.
    const ShapedLine* edited_from = nullptr;
};

// Fonts, shaping and the cache of shaped lines. Lives as long as the windows that draw with it.
class TextSystem {
public:
    TextSystem();
    ~TextSystem();
    TextSystem(const TextSystem&) = delete;
    TextSystem& operator=(const TextSystem&) = delete;

    // Registers font files held in memory for the life of the program (not copied).
    std::optional<FontLoadError> add_fonts(std::span<const std::span<const uint8_t>> fonts);

    void set_default_family(std::string family);
    const std::string& default_family() const;
    // The family that draws `family` here: itself when present, the platform's fixed-width font
    // for a missing monospaced family, else the default family.
    std::string resolve_family(std::string_view family) const;

    FontMetrics metrics(const Font& font, float size) const;

    // Shapes one line (line breaks in `text` are shown as spaces). Results are cached by text,
    // runs, size, line height and widths.
    ShapedLinePtr shape_line(std::string_view text, float font_size, float line_height,
                             std::span<const TextRun> runs, ShapeOptions options = {});

    // The same, for a caller that keeps `hash` = hash_runs(hash_text(text), runs) so that looking
    // the line up in the cache hashes neither again.
    ShapedLinePtr shape_line(std::string_view text, float font_size, float line_height,
                             std::span<const TextRun> runs, ShapeOptions options, uint64_t hash);
    static uint64_t hash_text(std::string_view text);
    static uint64_t hash_runs(uint64_t text_hash, std::span<const TextRun> runs);

    // Shapes text that may hold line breaks: one line per hard line, runs split to match.
    std::vector<ShapedLinePtr> shape_text(std::string_view text, float font_size, float line_height,
                                          std::span<const TextRun> runs, ShapeOptions options = {});

    // Clusters a colour font draws are shaped once on their own and stand in their lines as
    // placeholders of the same width (on unless turned off, which shows what it must come to).
    void set_colour_clusters_apart(bool on);
    // Lines edited from another reshape only around the edit (on unless turned off, which shows
    // what it must come to).
    void set_reshaping_around_edits(bool on);

    // Drops cached lines unused since the previous call; the frame calls it once per frame.
    void finish_frame();
    size_t cache_size() const;
    void clear_cache();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ui
