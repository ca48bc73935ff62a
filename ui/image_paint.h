#pragma once

#include "ui/scene.h"

class QPainter;

namespace ui {

// How the scene painter draws images and icons.
void paint_image_primitive(QPainter& painter, const ImagePrimitive& image, float opacity);
void paint_svg_primitive(QPainter& painter, const SvgPrimitive& svg, float opacity);

}  // namespace ui
