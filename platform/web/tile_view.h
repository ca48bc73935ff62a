#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// The web view of one tile: a page that keeps no data, cannot open windows or use camera and
// microphone, cannot navigate away, and talks to the program only through the messages it
// posts. The web engine is a library of its own, loaded when the first tile opens.
namespace platform::web {

struct TileEvent {
    enum class Kind : std::uint8_t { Height, Scroll, Failed };
    Kind kind = Kind::Failed;
    float value = 0;  // the height in page pixels, or the distance to scroll (towards the end)
    bool operator==(const TileEvent&) const = default;
};

struct TileOptions {
    std::string html;
    std::string base_url;  // relative references in the page resolve against it
    // The page's messages, wheel turns over the unfocused page and the renderer's end, on the
    // UI thread while a call into the view may still be on the stack.
    std::function<void(TileEvent)> events;
    // Whether a frame inside the page may load this address.
    std::function<bool(const std::string&)> frame_allowed;
    // Opens a web address in the browser: the links the page may not follow itself.
    std::function<void(const std::string&)> open;
};

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

class TileView {
public:
    virtual ~TileView() = default;
    // The toolkit widget to place in the window.
    virtual QWidget* widget() = 0;
    virtual void set_zoom(float factor) = 0;
    // What shows where the page draws nothing.
    virtual void set_background(Colour colour) = 0;
};

// Opens a tile's page. Fails with "not on the main thread" off the UI thread, and with the
// loader's words when the web engine cannot be loaded.
std::unique_ptr<TileView> open_tile(TileOptions options, std::string* error);

// Whether the web engine has been loaded into the process.
bool engine_loaded();

// The entry point of the engine library.
using OpenTile = TileView* (*)(TileOptions*, std::string*);
inline constexpr const char* kOpenTileSymbol = "velmora_open_tile";

}  // namespace platform::web
