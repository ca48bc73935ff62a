#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ui/color.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text_system.h"

class QPainter;

namespace ui {

// What a frame draws, in order, in window pixels. The painter replays it; tests read it.
struct QuadPrimitive {
    Bounds bounds;
    std::optional<Hsla> background;
    Edges border_widths;
    Hsla border_color{0, 0, 0, 0};
    Corners corner_radii;
};

struct ShadowPrimitive {
    Bounds bounds;  // of the box that casts it
    Corners corner_radii;
    BoxShadow shadow;
};

// A shaped line drawn with its top-left at `origin`.
struct TextPrimitive {
    ShapedLinePtr line;
    Point origin;
    Hsla color;  // for the parts no run colours
};

class Image;
class SvgDocument;
enum class ObjectFit : uint8_t;

// An image fitted into a box and clipped to its rounded corners.
struct ImagePrimitive {
    Bounds bounds;
    std::shared_ptr<const Image> image;
    ObjectFit fit;
    Corners corner_radii;
};

// An icon drawn in one colour, turned by `rotation` radians about its centre.
struct SvgPrimitive {
    Bounds bounds;
    std::shared_ptr<const SvgDocument> svg;
    Hsla color;
    float rotation = 0;
};

struct Primitive {
    std::variant<QuadPrimitive, ShadowPrimitive, TextPrimitive, ImagePrimitive, SvgPrimitive> shape;
    std::optional<Bounds> clip;  // none: the whole window
    float opacity = 1;
};

struct Scene {
    std::vector<Primitive> primitives;
    void clear() { primitives.clear(); }
};

// Replays a scene with QPainter.
void paint_scene(const Scene& scene, QPainter& painter);

}  // namespace ui
