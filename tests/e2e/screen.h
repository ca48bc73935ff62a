#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace e2e {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Pixels read back from the X server, 0xRRGGBB each, row by row.
class Picture {
public:
    Picture() = default;
    Picture(int w, int h, std::vector<uint32_t> pixels)
        : w_(w), h_(h), pixels_(std::move(pixels)) {}

    int width() const { return w_; }
    int height() const { return h_; }
    bool empty() const { return pixels_.empty(); }
    uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y) * w_ + x]; }
    // The part inside `r` (in this picture's coordinates, clipped to it).
    Picture crop(Rect r) const;
    // The share of pixels (0 to 1) that differ from the same pixel of `other`.
    double difference(const Picture& other) const;
    bool save_png(const std::string& path) const;

    // Horizontal bands of rows (top, bottom inclusive) between x0 and x1 that hold a run of at
    // least `run` pixels darker than `luma`: filled buttons when the run is long, lines of
    // text when it is 1.
    std::vector<std::pair<int, int>> dark_bands(int x0, int x1, int luma, int run,
                                                int gap = 1) const;

private:
    int w_ = 0, h_ = 0;
    std::vector<uint32_t> pixels_;
};

// One X display read through Xlib; keys and clicks go through xdotool on it.
class Screen {
public:
    explicit Screen(const std::string& display);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The mapped top-level window of process `pid` named `title`, if there is one.
    std::optional<unsigned long> window_of(pid_t pid, const std::string& title) const;
    Rect bounds(unsigned long window) const;
    // The mapped windows inside `window` (a native view's), in its coordinates.
    std::vector<Rect> children(unsigned long window) const;
    Picture grab(Rect r) const;

    bool xdotool(const std::vector<std::string>& args) const;

private:
    ::_XDisplay* display_ = nullptr;
    std::string name_;
};

}  // namespace e2e
