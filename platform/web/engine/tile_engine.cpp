// The tile web view on Qt WebEngine: built as a library of its own and loaded with the first
// tile, so that a program that shows no tile never loads the engine.
#include "platform/web/tile_view.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>
#include <cmath>

namespace platform::web {
namespace {

bool web_address(const std::string& url) {
    return url.starts_with("https://") || url.starts_with("http://");
}

// The object the page's message handler talks to over the web channel. A message carries the
// token only the script of the main frame knows, so that nothing else in the page can post.
class Bridge : public QObject {
    Q_OBJECT
public:
    Bridge(QString token, std::function<void(TileEvent)> events)
        : token_(std::move(token)), events_(std::move(events)) {}

    Q_INVOKABLE void post(const QString& token, const QJsonValue& body) {
        if (token != token_ || !body.isObject()) return;
        const QJsonObject message = body.toObject();
        if (message.contains("failed")) return send({TileEvent::Kind::Failed, 0});
        if (auto height = number(message.value("height")))
            return send({TileEvent::Kind::Height, *height});
        if (auto scroll = number(message.value("scroll")))
            return send({TileEvent::Kind::Scroll, *scroll});
    }

    void send(TileEvent event) {
        if (events_) events_(event);
    }

private:
    // A boolean counts as a number (1 or 0), as it does to the page's own platform; what the
    // channel could not carry (infinities, not-a-number) arrives as null and is no number.
    static std::optional<float> number(const QJsonValue& v) {
        if (v.isBool()) return v.toBool() ? 1.0f : 0.0f;
        if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
        return static_cast<float>(v.toDouble());
    }

    QString token_;
    std::function<void(TileEvent)> events_;
};

class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, const TileOptions& options, std::function<bool()> clicked)
        : QWebEnginePage(profile), options_(options), clicked_(std::move(clicked)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        bool allow = false;
        if (main_frame) {
            // The tile's own page loads once; the main frame never navigates after it.
            allow = !loaded_;
            loaded_ = true;
        } else {
            allow = options_.frame_allowed && options_.frame_allowed(address);
        }
        // The engine calls a script's change of address a link too: only one that follows the
        // person's own click or key is the person following a link.
        if (!allow && type == NavigationTypeLinkClicked && clicked_() && options_.open &&
            web_address(address))
            options_.open(address);
        return allow;
    }

private:
    const TileOptions& options_;
    std::function<bool()> clicked_;
    bool loaded_ = false;
};

QString channel_script() {
    QFile file(":/qtwebchannel/qwebchannel.js");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// The page's `window.webkit.messageHandlers.velmora`, in the main frame only. Messages are
// copied as JSON, queued until the channel is up, and carry the bridge's token.
QString handler_script(const QString& token) {
    return "(function () {\n" + channel_script() + "\nvar token = '" + token +
           "';\n"
           "var bridge = null, queue = [];\n"
           "function send(body) { bridge.post(token, body); }\n"
           "new QWebChannel(qt.webChannelTransport, function (channel) {\n"
           "  bridge = channel.objects.velmora;\n"
           "  queue.splice(0).forEach(send);\n"
           "});\n"
           "var handler = Object.freeze({ postMessage: function (body) {\n"
           "  var copy;\n"
           "  try { copy = JSON.parse(JSON.stringify(body)); } catch (e) { return; }\n"
           "  if (bridge) send(copy); else queue.push(copy);\n"
           "}});\n"
           "Object.defineProperty(window, 'webkit', { value: Object.freeze({\n"
           "  messageHandlers: Object.freeze({ velmora: handler }) }) });\n"
           "})();\n";
}

class Tile : public TileView, public QObject {
public:
    explicit Tile(TileOptions options) : options_(std::move(options)) {
        const QString token = QString::number(QRandomGenerator::system()->generate64(), 16) +
                              QString::number(QRandomGenerator::system()->generate64(), 16);
        bridge_ = std::make_unique<Bridge>(token, options_.events);

        // Nothing the page stores outlives the view.
        profile_ = std::make_unique<QWebEngineProfile>();
        QWebEngineSettings* settings = profile_->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);

        page_ = std::make_unique<Page>(profile_.get(), options_, [this] {
            return acted_.isValid() && acted_.elapsed() < 1000;
        });
        QWebEngineScript script;
        script.setName("velmora-handler");
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(handler_script(token));
        page_->scripts().insert(script);
        channel_ = std::make_unique<QWebChannel>();
        channel_->registerObject("velmora", bridge_.get());
        page_->setWebChannel(channel_.get(), QWebEngineScript::MainWorld);

        QObject::connect(page_.get(), &QWebEnginePage::featurePermissionRequested, this,
                         [page = page_.get()](const QUrl& origin, QWebEnginePage::Feature f) {
                             page->setFeaturePermission(origin, f,
                                                        QWebEnginePage::PermissionDeniedByUser);
                         });
        QObject::connect(page_.get(), &QWebEnginePage::fullScreenRequested, this,
                         [](QWebEngineFullScreenRequest request) { request.reject(); });
        QObject::connect(page_.get(), &QWebEnginePage::newWindowRequested, this,
                         [this](QWebEngineNewWindowRequest& request) {
                             // Only a person's click opens anything, and then in the browser.
                             const std::string url =
                                 request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
                             if (request.isUserInitiated() && options_.open && web_address(url))
                                 options_.open(url);
                         });
        QObject::connect(page_.get(), &QWebEnginePage::renderProcessTerminated, this,
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                             bridge_->send({TileEvent::Kind::Failed, 0});
                         });

        view_ = new QWebEngineView();
        view_->resize(640, 360);
        view_->setPage(page_.get());
        view_->installEventFilter(this);
        page_->setHtml(QString::fromStdString(options_.html),
                       QUrl(QString::fromStdString(options_.base_url)));
    }

    ~Tile() override {
        delete view_.data();
        page_.reset();
        channel_.reset();
        profile_.reset();
    }

    QWidget* widget() override { return view_; }

    void set_zoom(float factor) override { page_->setZoomFactor(factor); }

    void set_background(Colour c) override { page_->setBackgroundColor(QColor(c.r, c.g, c.b)); }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // The engine draws into child widgets that it makes as it goes: watch them too.
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                child->installEventFilter(this);
            return false;
        }
        (void)object;
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyPress) {
            acted_.start();
            return false;
        }
        if (event->type() != QEvent::Wheel || !view_ || view_->hasFocus()) return false;
        // Over a page without the keyboard the wheel scrolls the transcript around it.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool precise = !wheel->pixelDelta().isNull();
        const double delta =
            precise ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * 20.0;
        if (delta != 0) bridge_->send({TileEvent::Kind::Scroll, static_cast<float>(-delta)});
        return true;
    }

private:
    TileOptions options_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<QWebEngineProfile> profile_;
    std::unique_ptr<Page> page_;
    std::unique_ptr<QWebChannel> channel_;
    QPointer<QWebEngineView> view_;
    QElapsedTimer acted_;  // since the person last clicked or pressed a key in the page
};

}  // namespace
}  // namespace platform::web

extern "C" __attribute__((visibility("default"))) platform::web::TileView* velmora_open_tile(
    platform::web::TileOptions* options, std::string* error) {
    (void)error;
    return new platform::web::Tile(std::move(*options));
}

#include "tile_engine.moc"
