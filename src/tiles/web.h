#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "api/result.h"
#include "platform/web/tile_view.h"
#include "ui/color.h"
#include "ui/native_view.h"

namespace ui {
class App;
class Window;
}  // namespace ui

// One live tile's web view, placed in the window's element tree.
namespace tiles {

using Event = platform::web::TileEvent;

// The registrable domain whose direct subdomains may be loaded inside a tile.
inline constexpr std::string_view kTileDomain = "tiles.velmora.example.com";

// Whether a frame inside a tile may load `url`: "about:blank", "about:srcdoc", or "https://"
// with one label of letters, digits or "-" before the tile domain and nothing else in the host.
bool tile_origin(std::string_view url);

// Opens a web address with the system's default handler; anything but http(s) is ignored.
void open(ui::App& app, const std::string& url);

class Web {
public:
    // Creates the web view of a tile's page, hosted in `window`. Fails with "not on the main
    // thread" off the UI thread, or with the engine's or the window's words.
    static api::Result<std::unique_ptr<Web>> create(const std::string& html,
                                                    const std::string& base_url,
                                                    std::function<void(Event)> sender,
                                                    ui::Window& window, ui::App& app);
    Web(std::unique_ptr<platform::web::TileView> page, std::shared_ptr<ui::NativeView> view);
    ~Web();

    // Applies a zoom factor when it differs from the last: the page zoom and the corners.
    void zoom(float factor);
    void set_background(ui::Hsla colour);
    const std::shared_ptr<ui::NativeView>& view() const { return view_; }
    float page_zoom() const { return page_zoom_; }

private:
    std::unique_ptr<platform::web::TileView> page_;
    std::shared_ptr<ui::NativeView> view_;
    float page_zoom_ = 0;  // 0 until the first draw applies the current zoom
};

// What makes the pages of tiles: the web engine, or a stand-in in tests.
using PageMaker = std::function<std::unique_ptr<platform::web::TileView>(platform::web::TileOptions,
                                                                         std::string* error)>;
PageMaker& page_maker();

}  // namespace tiles
