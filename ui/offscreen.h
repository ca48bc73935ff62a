#pragma once

#include <memory>
#include <string>

#include "ui/color.h"
#include "ui/frame.h"
#include "ui/geometry.h"

namespace ui {

// An image in memory that frames paint into: for tests, screenshots and benchmarks.
class OffscreenSurface {
public:
    OffscreenSurface(Size size, float scale = 1);
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Clears to `background` and paints the frame.
    void draw(const Frame& frame, Hsla background);
    Pixels pixels() const;
    bool save_png(const std::string& path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
