/*
 * Reads windows and pixels from one X display through Xlib and sends input to it by running
 * xdotool as a child process. Window lookups yield ids and rectangles, a grab turns a root-window
 * rectangle into a Picture, and the Picture methods then work on that copy without touching the
 * server. When the display can't be opened, the Xlib lookups and grabs answer with empty results
 * instead of failing.
 */
#include "e2e/screen.h"

// Qt before Xlib: Xlib's macros (Status, CursorShape) break Qt's headers.
#include <QImage>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <mutex>

extern char** environ;

namespace e2e {
namespace {

// A window that vanishes between listing and reading is no reason to end the test.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// The weights sum to 1000, so the result stays within 0 to 255: 0x3366cc gives (51*299 + 102*587 +
// 204*114) / 1000 = 98.
int luma(uint32_t rgb) {
    return static_cast<int>(
        (((rgb >> 16) & 0xff) * 299 + ((rgb >> 8) & 0xff) * 587 + (rgb & 0xff) * 114) / 1000);
}

}  // namespace

Picture Picture::crop(Rect r) const {
    const int x0 = std::clamp(r.x, 0, w_), y0 = std::clamp(r.y, 0, h_);
    // Clamping from x0 and y0 keeps the size from going negative. In a picture 100 wide, x = 90
    // with w = 30 yields 10 columns; a rectangle wholly outside yields none.
    const int x1 = std::clamp(r.x + r.w, x0, w_), y1 = std::clamp(r.y + r.h, y0, h_);
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(x1 - x0) * (y1 - y0));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) out.push_back(at(x, y));
    return Picture(x1 - x0, y1 - y0, std::move(out));
}

double Picture::difference(const Picture& other) const {
    // Pictures of unequal size count as wholly different, so a failed, empty grab never passes for
    // an unchanged screen.
    if (w_ != other.w_ || h_ != other.h_) return 1.0;
    if (pixels_.empty()) return 0.0;
    size_t differ = 0;
    for (size_t i = 0; i < pixels_.size(); ++i) differ += pixels_[i] != other.pixels_[i];
    return static_cast<double>(differ) / static_cast<double>(pixels_.size());
}

bool Picture::save_png(const std::string& path) const {
    QImage image(w_, h_, QImage::Format_RGB32);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) image.setPixel(x, y, at(x, y) | 0xff000000u);
    return image.save(QString::fromStdString(path), "PNG");
}

// A row counts when its longest unbroken dark run reaches `run`; counted rows at most `gap` apart
// join one band. With gap 18, rows 14 and 32 join although those between don't count, while rows
// 14 and 33 start separate bands.
std::vector<std::pair<int, int>> Picture::dark_bands(int x0, int x1, int dark, int run,
                                                     int gap) const {
    x0 = std::clamp(x0, 0, w_);
    x1 = std::clamp(x1, x0, w_);
    std::vector<std::pair<int, int>> bands;
    int last = -1000;
    for (int y = 0; y < h_; ++y) {
        int longest = 0, current = 0;
        for (int x = x0; x < x1; ++x) {
            current = luma(at(x, y)) < dark ? current + 1 : 0;
            longest = std::max(longest, current);
        }
        if (longest < run) continue;
        if (!bands.empty() && y - last <= gap)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
        last = y;
    }
    return bands;
}

Screen::Screen(const std::string& display) : name_(display) {
    static std::once_flag threads;
    // Xlib wants this before its other calls, and once is enough however many screens are made.
    std::call_once(threads, [] { XInitThreads(); });
    display_ = XOpenDisplay(display.c_str());
    // The handler is process-wide. Xlib's default one would exit the process on a protocol error;
    // with this one the failed call just returns its failure value.
    XSetErrorHandler(&ignore_errors);
}

Screen::~Screen() {
    if (display_) XCloseDisplay(display_);
}

// Looks only at direct children of the root and stops at the first viewable one, at least 100
// pixels wide, whose process id and exact title both match.
std::optional<unsigned long> Screen::window_of(pid_t pid, const std::string& title) const {
    if (!display_) return std::nullopt;
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    ::Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return std::nullopt;
    std::optional<unsigned long> found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.width < 100)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) != Success ||
            !data)
            continue;
        // Xlib hands back 32-bit property items as longs, even where a long has 64 bits.
        const unsigned long owner = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
        char* name = nullptr;
        if (owner == static_cast<unsigned long>(pid) && XFetchName(display_, children[i], &name)) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

Rect Screen::bounds(unsigned long window) const {
    if (!display_) return {};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    int x = 0, y = 0;
    ::Window child = 0;
    // The attributes give a position relative to the parent; translating the window's origin gives
    // root coordinates, which grab() expects.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

std::vector<Rect> Screen::children(unsigned long window) const {
    std::vector<Rect> out;
    if (!display_) return out;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
            out.push_back({a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return out;
}

Picture Screen::grab(Rect r) const {
    if (!display_ || r.w <= 0 || r.h <= 0) return {};
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), r.x, r.y, static_cast<unsigned>(r.w),
                  static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
    // The server refuses a rectangle that reaches off the screen, which ends here as an empty
    // picture.
    if (!image) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            pixels[static_cast<size_t>(y) * r.w + x] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff;
    XDestroyImage(image);
    return Picture(r.w, r.h, std::move(pixels));
}

bool Screen::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of `all`, which must not change until the spawn;
    // `env_text` below is likewise complete before its pointers are taken.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its own display, whatever the test's environment says.
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
    env_text.push_back("DISPLAY=" + name_);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return false;
    int status = 0;
    // Waiting here keeps successive key presses and clicks in order. An xdotool ended by a signal
    // counts as failure, as does a non-zero exit.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace e2e
