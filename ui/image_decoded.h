#pragma once

#include <QImage>

#include "ui/image.h"

namespace ui {

// The decoded pixels of an Image, premultiplied for painting; null when they don't decode.
struct Image::Decoded {
    QImage image;
};

}  // namespace ui
