/*
 * Runs real web tiles in a Qt window and checks what reaches the host: events posted by the page,
 * links handed over to be opened, and frame addresses put to the permission callback. Most tests
 * build a Tile, whose callbacks append to vectors, then pump the Qt event loop until the expected
 * record turns up. Pages post a known height as their last word, so a test can tell when earlier
 * traffic should have arrived. The last two tests call open_tile() directly and check that it
 * refuses with a reason.
 */
#include "platform/web/tile_view.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "service.h"
#include "support/loopback_server.h"

// Qt after our own headers.
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWidget>

namespace {

using platform::web::TileEvent;
using Kind = TileEvent::Kind;

// A variable set to an empty string counts as no display, the same as an unset one.
bool have_display() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// One tile on the screen with everything it reports recorded.
struct Tile {
    std::vector<TileEvent> events;
    std::vector<std::string> opened;
    std::vector<std::string> frames_asked;
    std::unique_ptr<platform::web::TileView> view;
    // Members are destroyed in reverse order, so the window goes before `view` and, as Qt parent,
    // deletes the tile's widget while `view` still exists.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    explicit Tile(const std::string& html, std::function<bool(const std::string&)> allowed = {}) {
        platform::web::TileOptions options;
        options.html = html;
        options.base_url = "http://127.0.0.1:9/";
        // The callbacks hold `this`, so a Tile must stay where it was built; a moved one would
        // leave them writing to the old object.
        options.events = [this](TileEvent e) { events.push_back(e); };
        options.open = [this](const std::string& url) { opened.push_back(url); };
        // Records the address before deciding, so refused frames show up in `frames_asked` too.
        // Without a rule from the test only about: addresses pass, which covers srcdoc frames.
        options.frame_allowed = [this, allowed](const std::string& url) {
            frames_asked.push_back(url);
            return allowed ? allowed(url) : url.starts_with("about:");
        };
        std::string error;
        view = platform::web::open_tile(std::move(options), &error);
        EXPECT_TRUE(view) << error;
        if (!view) return;
        window->resize(400, 300);
        view->widget()->setParent(window.get());
        // The tile fills the window from its corner, so a point given to click() is the same point
        // in the page.
        view->widget()->setGeometry(0, 0, 400, 300);
        window->show();
    }

    // Runs the event loop until `done` holds or 20 s have passed.
    bool wait(const std::function<bool()>& done, int ms = 20000) {
        QElapsedTimer t;
        // `done` is asked before each slice and once more after the loop: a condition that already
        // holds returns without pumping, and one met in the last slice still counts.
        t.start();
        while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    bool has(TileEvent e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    // Waits for the page's last word, then a little longer for anything that should not come.
    void settle(TileEvent last) {
        EXPECT_TRUE(wait([&] { return has(last); })) << "the page never got to its end";
        // A condition that never holds makes wait() pump events for the full 300 ms; its false
        // result is of no interest.
        wait([] { return false; }, 300);
    }
    // Qt WebEngine takes input in an inner widget, the view's focus proxy, so mouse and wheel
    // events have to be sent there and not to the view.
    QWidget* surface() const {
        auto* page = qobject_cast<QWebEngineView*>(view->widget());
        return page ? page->focusProxy() : nullptr;
    }
    void click(QPoint at) {
        QWidget* target = surface();
        ASSERT_TRUE(target);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event: left held on the press, none on
            // the release.
            QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
            // sendEvent() delivers before it returns, so the event can live on the stack. The page
            // reacts later, in its own process, which is why callers wait afterwards.
            QApplication::sendEvent(target, &e);
        }
    }
};

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used in the test
// body itself, ahead of any Tile.
#define NEED_DISPLAY() \
    if (!have_display()) GTEST_SKIP() << "no display"

// Without the margin set to 0 the body would be shifted by the browser's default, and clicks at
// fixed points would land elsewhere.
std::string page(const std::string& body) {
    return "<!doctype html><html><body style='margin:0'>" + body + "</body></html>";
}

const std::string kPost =
    "function post(m) { window.webkit.messageHandlers.velmora.postMessage(m); }";

TEST(TileView, TheMainFramesMessagesBecomeEventsByTheirRules) {
    NEED_DISPLAY();
    // A subframe of the page tries the handler first, and finds none; the page then posts.
    const std::string frame =
        "<iframe srcdoc=\"<script>try { window.webkit.messageHandlers.velmora.postMessage("
        "{height: 999}); } catch (e) {} try { parent.postMessage('framed', '*'); } catch (e) {}"
        "</script>\"></iframe>";
    // The frame's message to its parent starts the posts, so by then the frame has already tried
    // the handler. Had its 999 got through, it would be an extra entry in the comparison below.
    Tile tile(page(frame + "<script>" + kPost +
                   "window.addEventListener('message', function () {"
                   "  post({height: 120}); post({scroll: 30.5}); post({failed: false, height: 5});"
                   "  post({height: true}); post('height'); post([1]); post({other: 1});"
                   "  post({height: '12'}); post({scroll: null}); post({height: 77});"
                   "});</script>"));
    tile.settle({Kind::Height, 77});
    // Only a message's first fitting key counts: {failed: false, height: 5} gives one Failed,
    // because the key's presence is enough. `true` is taken as 1, while strings, null, arrays and
    // unknown keys give no event.
    const std::vector<TileEvent> want = {{Kind::Height, 120},
                                         {Kind::Scroll, 30.5f},
                                         {Kind::Failed, 0},
                                         {Kind::Height, 1},
                                         {Kind::Height, 77}};
    EXPECT_EQ(tile.events, want);
}

TEST(TileView, TheMainFrameNeverLeavesItsPageAndLinksGoToTheBrowser) {
    NEED_DISPLAY();
    // A scripted move away, then a link covering the page and a button that opens a window.
    Tile tile(page(
        "<a id='l' href='https://example.com/clicked' style='display:block;height:100px'>go</a>"
        "<button id='b' style='display:block;height:100px;width:100%' "
        "onclick=\"window.open('https://example.com/popup')\">open</button><script>" +
        kPost +
        "window.open('https://example.com/at-load');"
        "setTimeout(function () { location.href = 'https://example.com/redirect'; }, 50);"
        "setTimeout(function () { post({height: 200}); }, 800);</script>"));
    // The redirect fires at 50 ms and the post at 800 ms; a replaced page would have lost its
    // timer and this height would never come.
    tile.settle({Kind::Height, 200});  // still the same page after the redirect
    // Neither window.open() at load nor the redirect had a click behind it. front() is evaluated
    // only when the check fails, so the list is not empty then.
    EXPECT_TRUE(tile.opened.empty()) << tile.opened.front();

    // The link covers y 0 to 100 and the button the next 100, so y 50 and y 150 hit one each.
    // Waiting between the clicks fixes the order of `opened`.
    tile.click({50, 50});
    EXPECT_TRUE(tile.wait([&] { return !tile.opened.empty(); }));
    tile.click({50, 150});
    EXPECT_TRUE(tile.wait([&] { return tile.opened.size() >= 2; }));
    tile.wait([] { return false; }, 300);
    EXPECT_EQ(tile.opened, (std::vector<std::string>{"https://example.com/clicked",
                                                     "https://example.com/popup"}));
}

TEST(TileView, FramesLoadOnlyFromAllowedPlaces) {
    NEED_DISPLAY();
    testing_support::LoopbackServer server;
    server.on("GET", "/frame", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<p>framed</p>", "text/html");
    });
    for (bool allowed : {false, true}) {
        // The server outlives both rounds, so the first round's requests must not count in the
        // second.
        server.forget_requests();
        const std::string url = server.url() + "/frame";
        // A refused frame gives no sign to wait for, so the page posts after a fixed 1.5 s, which
        // also leaves an allowed frame time to be fetched.
        Tile tile(page("<iframe src='" + url +
                       "' onload='window.loads = (window.loads||0)+1'>"
                       "</iframe><script>" +
                       kPost + "setTimeout(function () { post({height: 60}); }, 1500);</script>"),
                  [&](const std::string& u) { return allowed && u == url; });
        tile.settle({Kind::Height, 60});
        // Asked in both rounds, which shows that the callback's answer made the difference and not
        // a load that was never tried.
        EXPECT_NE(std::find(tile.frames_asked.begin(), tile.frames_asked.end(), url),
                  tile.frames_asked.end());
        bool fetched = false;
        for (const auto& r : server.requests()) fetched = fetched || r.path == "/frame";
        EXPECT_EQ(fetched, allowed);
    }
}

TEST(TileView, ARendererThatDiesFailsTheTile) {
    NEED_DISPLAY();
    Tile tile(page("<script>" + kPost + "post({height: 64});</script>"));
    tile.settle({Kind::Height, 64});
    auto* view = qobject_cast<QWebEngineView*>(tile.view->widget());
    ASSERT_TRUE(view);
    const qint64 pid = view->page()->renderProcessPid();
    // Must hold before the kill: a pid of 0 would signal the test's own process group. Settling
    // first ensures the renderer is running.
    ASSERT_GT(pid, 0);
    kill(static_cast<pid_t>(pid), SIGKILL);
    EXPECT_TRUE(tile.wait([&] { return tile.has({Kind::Failed, 0}); }));
}

TEST(TileView, WheelTurnsOverAnUnfocusedPageScrollTheTranscript) {
    NEED_DISPLAY();
    Tile tile(
        page("<div style='height:3000px'></div><script>" + kPost + "post({height: 64});</script>"));
    tile.settle({Kind::Height, 64});
    QWidget* target = tile.surface();
    ASSERT_TRUE(target);
    auto wheel = [&](QPoint pixels, QPoint angle) {
        QWheelEvent e(QPointF(50, 50), target->mapToGlobal(QPointF(50, 50)), pixels, angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    // Drops the height event, so the comparison below sees the wheel turns alone.
    tile.events.clear();
    wheel({0, -30}, {0, -90});  // a trackpad: its pixels as they are
    wheel({}, {0, -120});       // one notch of a mouse wheel
    wheel({}, {0, 240});
    // Signs flip, since wheel deltas count upwards and scroll values downwards. Pixels win over
    // the angle: -30 pixels give 30, not the 15 that -90 would give. Without pixels 120 units
    // count as 20, so 240 gives -40. Nothing is pumped in between, so the events must come during
    // sendEvent().
    EXPECT_EQ(tile.events, (std::vector<TileEvent>{
                               {Kind::Scroll, 30}, {Kind::Scroll, 20}, {Kind::Scroll, -40}}));
}

TEST(TileView, TheDevServicesTilePageReportsItsHeight) {
    NEED_DISPLAY();
    const auto world = nlohmann::json::parse(devservice::builtin_fixture());
    const auto& tiles = world.at("tiles");
    ASSERT_FALSE(tiles.empty());
    Tile tile(tiles.begin()->at("html").get<std::string>());
    // An ASSERT, because the lines below index the first event.
    ASSERT_TRUE(tile.wait([&] { return !tile.events.empty(); }));
    EXPECT_EQ(tile.events[0].kind, Kind::Height);
    // Its heading and three lines, well inside what the service first says (240).
    EXPECT_GT(tile.events[0].value, 80);
    EXPECT_LT(tile.events[0].value, 240);
}

TEST(TileView, AsRootNothingIsMadeUnlessTheRunTurnedTheSandboxOff) {
    NEED_DISPLAY();
    if (geteuid() != 0) GTEST_SKIP() << "not root";
    const char* set = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Copied before unsetenv(), which may invalidate the pointer. When the variable was unset it
    // ends up as "1", so that later tests run as root can still open tiles.
    const std::string kept = set ? set : "1";
    unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    std::string error;
    auto made = platform::web::open_tile({}, &error);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", kept.c_str(), 1);
    EXPECT_FALSE(made);
    EXPECT_EQ(error, "the web engine's sandbox does not run as root");
}

TEST(TileView, OffTheUiThreadNothingIsMade) {
    NEED_DISPLAY();
    std::string error;
    std::unique_ptr<platform::web::TileView> made;
    // Joined at once, so `made` and `error` are fully written before they are read.
    std::thread([&] { made = platform::web::open_tile({}, &error); }).join();
    EXPECT_FALSE(made);
    EXPECT_EQ(error, "not on the main thread");
}

}  // namespace
