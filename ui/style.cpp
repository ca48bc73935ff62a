/*
 * Lays the set fields of a TextStyleRefinement over an inherited TextStyle, leaving the rest as
 * they were. A property added to the struct needs a line in both functions.
 */
#include "ui/style.h"

namespace ui {

bool TextStyleRefinement::empty() const {
    // Tests presence, not value: italic set to false still counts as set.
    return !family && !size && !weight && !italic && !color && !line_height && !white_space &&
           !overflow && !background && !underline && !strikethrough;
}

void TextStyleRefinement::apply_to(TextStyle& s) const {
    if (family) s.family = *family;
    if (size) s.size = *size;
    if (weight) s.weight = *weight;
    if (italic) s.italic = *italic;
    if (color) s.color = *color;
    if (line_height) s.line_height = *line_height;
    if (white_space) s.white_space = *white_space;
    if (overflow) s.overflow = *overflow;
    if (background) s.background = *background;
    if (underline) s.underline = *underline;
    if (strikethrough) s.strikethrough = *strikethrough;
}

}  // namespace ui
