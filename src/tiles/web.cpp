/*
 * Makes and drives the web view of a live tile. Web::create() fills in the page's options, among
 * them the frame rule of tile_origin() and the link opener, has page_maker() build the page, and
 * hosts the page's widget in the window if it has one. The Web then owns the page and shares the
 * native view, and passes zoom and background on to both. On destruction the page must go before
 * the view, the reverse of what member order alone would do.
 */
#include "tiles/web.h"

#include <cctype>

#include "main/actions.h"
#include "ui/app.h"
#include "ui/window.h"

namespace tiles {

bool tile_origin(std::string_view url) {
    if (url == "about:blank" || url == "about:srcdoc") return true;
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme)) return false;
    const std::string_view rest = url.substr(scheme.size());
    // The host runs to the first "/", "?" or "#", so a port or user name stays in it and makes the
    // comparison below fail.
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    const std::size_t dot = host.find('.');
    if (dot == 0 || dot == std::string_view::npos) return false;
    for (const char c : host.substr(0, dot))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    // With "abc" before the tile domain the rest matches. With "a.b" before it, the first label is
    // "a" and the rest starts with "b.", so it is refused. The comparison is exact, including
    // case.
    return host.substr(dot + 1) == kTileDomain;
}

void open(ui::App& app, const std::string& url) {
    if (url.starts_with("https://") || url.starts_with("http://")) (void)app.open_url(url);
}

PageMaker& page_maker() {
    // Built on the first call and returned by reference, so assigning to the result changes what
    // later calls of Web::create() use.
    static PageMaker maker = [](platform::web::TileOptions options, std::string* error) {
        return platform::web::open_tile(std::move(options), error);
    };
    return maker;
}

api::Result<std::unique_ptr<Web>> Web::create(const std::string& html, const std::string& base_url,
                                              std::function<void(Event)> sender, ui::Window& window,
                                              ui::App& app) {
    platform::web::TileOptions options;
    options.html = html;
    options.base_url = base_url;
    options.events = std::move(sender);
    options.frame_allowed = [](const std::string& url) { return tile_origin(url); };
    // Holds an AsyncApp rather than the `app` reference, since the page may call this after
    // create() has returned.
    options.open = [app = ui::AsyncApp(app)](const std::string& url) mutable { open(app, url); };
    std::string error;
    std::unique_ptr<platform::web::TileView> page = page_maker()(std::move(options), &error);
    if (!page) return api::unexpected(api::Failure(error));
    std::shared_ptr<ui::NativeView> view;
    // A page without a widget is still a success; its Web then has a null view, which zoom() and
    // set_background() check for.
    if (page->widget()) {
        view = ui::NativeView::host(
            window, page->widget(),
            {std::make_shared<velmora::Palette>(), std::make_shared<velmora::NewThread>(),
             std::make_shared<velmora::Quit>()},
            &error);
        if (!view) return api::unexpected(api::Failure(error));
    }
    return std::make_unique<Web>(std::move(page), std::move(view));
}

Web::Web(std::unique_ptr<platform::web::TileView> page, std::shared_ptr<ui::NativeView> view)
    : page_(std::move(page)), view_(std::move(view)) {}

// The page goes first: it takes its widget out of the window's holder before that goes.
Web::~Web() { page_.reset(); }

void Web::zoom(float factor) {
    if (factor == page_zoom_) return;
    // `page_zoom_` starts at 0, so the first call with a real factor gets through. At zoom 1 the
    // radius of 11 equals the 12 of frame() less its border of 1.
    page_zoom_ = factor;
    if (page_) page_->set_zoom(factor);
    if (view_) view_->set_corner_radius(11 * factor);
}

void Web::set_background(ui::Hsla colour) {
    const ui::Rgba c = ui::to_rgba(colour);
    // The page gets red, green and blue without alpha, while the view gets the colour whole.
    if (page_) page_->set_background({c.r, c.g, c.b});
    if (view_) view_->set_background(colour);
}

}  // namespace tiles
