#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"

namespace ui {

// A length as views write it: pixels, a percentage of the parent, rems (the window's base text
// size) or automatic.
struct Length {
    enum class Kind : uint8_t { Auto, Px, Percent, Rem };
    Kind kind = Kind::Auto;
    float value = 0;
    bool operator==(const Length&) const = default;
    bool is_auto() const { return kind == Kind::Auto; }
};

inline Length px(float v) { return {Length::Kind::Px, v}; }
inline Length percent(float v) { return {Length::Kind::Percent, v}; }  // 100 = the whole parent
inline Length rems(float v) { return {Length::Kind::Rem, v}; }
inline Length auto_length() { return {}; }

// Per-side lengths before they are resolved (padding, margin, insets).
struct EdgeLengths {
    Length top, right, bottom, left;
    bool operator==(const EdgeLengths&) const = default;
};

enum class FlexDirection : uint8_t { Row, Column };
// Wrap breaks a container's items into further lines where the next would not fit.
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class Justify : uint8_t { Start, Center, End, SpaceBetween };
enum class Align : uint8_t { Start, Center, End, Stretch, Baseline };
enum class Position : uint8_t { Relative, Absolute };
// Scroll clips like Hidden and lets the content move under the element's scroll offset.
enum class Overflow : uint8_t { Visible, Hidden, Scroll };
enum class WhiteSpace : uint8_t { Normal, Nowrap };
enum class TextOverflow : uint8_t { Clip, Ellipsis };

enum class CursorStyle : uint8_t {
    Arrow,
    PointingHand,
    IBeam,
    ResizeLeftRight,
    ResizeUpDown,
    Crosshair,
    OperationNotAllowed,
};

using FontWeight = uint16_t;
inline constexpr FontWeight kWeightNormal = 400;
inline constexpr FontWeight kWeightMedium = 500;
inline constexpr FontWeight kWeightSemibold = 600;
inline constexpr FontWeight kWeightBold = 700;

struct BoxShadow {
    Hsla color;
    Point offset;
    float blur = 0;
    float spread = 0;
    bool operator==(const BoxShadow&) const = default;
};

struct Underline {
    std::optional<Hsla> color;  // none: the text colour
    float thickness = 1;
    bool wavy = false;
    bool operator==(const Underline&) const = default;
};

struct Strikethrough {
    std::optional<Hsla> color;  // none: the text colour
    float thickness = 1;
    bool operator==(const Strikethrough&) const = default;
};

// The text style children inherit. A line height of auto is the font's own; a percentage is
// relative to the font size.
struct TextStyle {
    std::string family;  // empty: the platform's interface font
    Length size = px(16);
    FontWeight weight = kWeightNormal;
    bool italic = false;
    Hsla color{0, 0, 0, 1};
    Length line_height;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextOverflow overflow = TextOverflow::Clip;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;
    bool operator==(const TextStyle&) const = default;
};

// The text properties an element sets; unset ones are inherited.
struct TextStyleRefinement {
    std::optional<std::string> family;
    std::optional<Length> size;
    std::optional<FontWeight> weight;
    std::optional<bool> italic;
    std::optional<Hsla> color;
    std::optional<Length> line_height;
    std::optional<WhiteSpace> white_space;
    std::optional<TextOverflow> overflow;
    std::optional<Hsla> background;
    std::optional<Underline> underline;
    std::optional<Strikethrough> strikethrough;

    bool empty() const;
    void apply_to(TextStyle& style) const;
};

// Everything an element's box can say about itself. Sizes are border-box sizes.
struct Style {
    // Flex container
    FlexDirection direction = FlexDirection::Column;  // stacked like blocks unless made a row
    FlexWrap wrap = FlexWrap::NoWrap;
    Justify justify = Justify::Start;
    Align align_items = Align::Stretch;
    // Between items along a row and between the lines of a wrapping column (x); between items
    // along a column and between the lines of a wrapping row (y).
    Length gap_x, gap_y;

    // Flex item
    float grow = 0;
    float shrink = 1;
    Length basis;
    std::optional<Align> align_self;

    // Size
    Length width, height;
    Length min_width, min_height;  // auto: the content's minimum, or 0 unless overflow is visible
    Length max_width, max_height;  // auto: none

    // Spacing
    EdgeLengths padding, margin;

    // Placement
    Position position = Position::Relative;
    EdgeLengths inset;  // auto sides are not set

    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;

    // Paint
    std::optional<Hsla> background;
    Edges border_widths;  // pixels, never scaled by the framework
    Hsla border_color{0, 0, 0, 0};
    Corners corner_radii;
    std::vector<BoxShadow> shadows;
    float opacity = 1;

    TextStyleRefinement text;
    std::optional<CursorStyle> cursor;
    // An invisible element keeps its room but draws nothing and takes no mouse input.
    bool invisible = false;
};

}  // namespace ui
