/*
 * Follows web tiles in a transcript from the text of an address to a running page: which addresses
 * and origins are accepted, how many live tiles are kept, and what a tile draws while it is
 * loading, live or failed. The fixture replaces tiles::page_maker with a maker of pages without
 * widgets, and records each page's options so that tests can inspect them and send events. Drawing
 * a new tile queues it, run_tiles then takes the queue and fetches, and the slot goes from Pending
 * to Live or Failed. That order matters, and pending work has to run before a slot is read.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.h"
#include "tiles/state.h"
#include "tiles/tiles.h"
#include "tiles/web.h"
#include "window_fixture.h"

namespace pane_test {
namespace {

using tiles::Event;
using Kind = tiles::Event::Kind;

// The service that start_service starts knows this tile, under the name "Release checklist" and
// with a height of 240.
constexpr const char* kTile =
    "at://did:plc:atlas3hb2c4d5e6f7g8h9j0k/ing.dasl.masl/release-checklist";

TEST(TileOrigin, OnlyDirectSubdomainsOfTheTileDomainOverHttps) {
    struct Case {
        std::string url;
        bool allowed;
    };
    const std::string d(tiles::kTileDomain);
    const Case cases[] = {
        {"about:blank", true},
        {"about:srcdoc", true},
        {"about:blank#x", false},
        {"https://a." + d, true},
        {"https://my-tile-7." + d + "/page?x=1#top", true},
        {"https://a." + d + "?q", true},
        {"https://a." + d + "#f", true},
        {"http://a." + d + "/", false},
        {"https://a." + d + ":443/", false},
        {"https://user@a." + d + "/", false},
        {"https://a.b." + d + "/", false},
        {"https://" + d + "/", false},
        {"https://." + d + "/", false},
        {"https://A." + d, true},
        {"https://a.TILES.velmora.example.com/", false},
        {"https://a_b." + d, false},
        {"https://a." + d + ".evil.example/", false},
        {"https://a." + d + "evil/", false},
        {"ftp://a." + d, false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tiles::tile_origin(c.url), c.allowed) << c.url;
}

TEST(TileAddress, BothFormsWithARecordKeyOfAtMost512) {
    struct Case {
        std::string text;
        bool tile;
        bool link;
    };
    const std::string k512(512, 'k'), k513(513, 'k');
    const Case cases[] = {
        {"at://did:plc:abc/ing.dasl.masl/" + k512, true, true},
        {"at://did:plc:abc/ing.dasl.masl/" + k513, false, false},
        {"at://did:plc:abc/ing.dasl.masl/", false, false},
        {"\n  at://did:plc:abc/ing.dasl.masl/rk \t", true, true},
        {"at:space/did:plc:s/app.x/self/did:plc:u/ing.dasl.masl/rk", true, false},
        {"at:space/did:plc:s/app.x/did:plc:u/ing.dasl.masl/rk", false, false},
        {"at://did:plc:abc/ing.dasl.masl/rk and more", false, false},
        {"at://did:PLC:abc/ing.dasl.masl/rk", false, false},
        {"at://did:plc:" + std::string(201, 'a') + "/ing.dasl.masl/rk", false, false},
        {"at://did:plc:abc/ing.dasl.other/rk", false, false},
    };
    for (const auto& c : cases) {
        auto found = tiles::address(c.text);
        EXPECT_EQ(found.has_value(), c.tile) << c.text.substr(0, 60);
        // A missing address has been reported just above; this keeps the empty optional from being
        // read.
        if (found) {
            EXPECT_EQ(found->link.has_value(), c.link) << c.text.substr(0, 60);
        }
    }
}

// Each part of an address by its own characters and lengths; the link carries the DID and the
// record key exactly as written.
TEST(TileAddress, AcceptsEachPartByItsCharactersAndLinksTheDidAndKey) {
    struct Case {
        std::string text;
        bool tile;
        std::optional<std::string> link;  // the expected link
    };
    const std::string at = "/ing.dasl.masl/";
    // The space form up to its second DID; the cases add the collection and the record key.
    const std::string space = "at:space/did:plc:s/app.x/self/did:plc:u";
    const std::string id200(200, 'i'), id300(300, 'i');
    // The parts differ in what they take: "~" is fine in a record key but not in a DID, and "%"
    // the other way round. The non-breaking space, bytes C2 A0, is trimmed like an ordinary one.
    // The case with a NUL gives its length, 34, because a string built from the bare literal would
    // end at the NUL.
    const Case cases[] = {
        {"at://did:plc:abc" + at + "rk", true, "https://tiles.velmora.example.com/@did:plc:abc/rk"},
        {"at://did:web:Ex.AMPLE-1_2:%3A" + at + "a.b_c:d~e-F9", true,
         "https://tiles.velmora.example.com/@did:web:Ex.AMPLE-1_2:%3A/a.b_c:d~e-F9"},
        {"at://did:plc:abc:def" + at + "ing.dasl.masl", true,
         "https://tiles.velmora.example.com/@did:plc:abc:def/ing.dasl.masl"},
        {"at://did:x:" + id200 + at + "k", true,
         "https://tiles.velmora.example.com/@did:x:" + id200 + "/k"},
        {"at://did:x:" + id200 + "i" + at + "k", false, std::nullopt},
        {"\xc2\xa0 at://did:plc:abc" + at + "rk\n", true,
         "https://tiles.velmora.example.com/@did:plc:abc/rk"},
        // Empty or missing parts.
        {"at://did:plc:" + at + "rk", false, std::nullopt},
        {"at://did::abc" + at + "rk", false, std::nullopt},
        {"at://did:abc" + at + "rk", false, std::nullopt},
        {"at://" + at.substr(1) + "rk", false, std::nullopt},
        {"at://did:plc:abc/ing.dasl.masl", false, std::nullopt},
        {"at://did:plc:abc//ing.dasl.masl/rk", false, std::nullopt},
        {"at:/did:plc:abc" + at + "rk", false, std::nullopt},
        {"at:", false, std::nullopt},
        // Characters a part doesn't take, and case.
        {"at://did:plc:abc" + at + "rk/more", false, std::nullopt},
        {"at://did:plc:abc" + at + "ing.dasl.masl/rk", false, std::nullopt},
        {"at://did:plc:abc" + at + "rk%20", false, std::nullopt},
        {"at://did:plc:a~b" + at + "rk", false, std::nullopt},
        {"at://did:plc:a b" + at + "rk", false, std::nullopt},
        {"at://did:plc:abc" + at + "r\nk", false, std::nullopt},
        {"at://did:plc:ab\xc3\xa9" + at + "rk", false, std::nullopt},
        {"at://did:plc:abc" + at + "r\xc3\xa9", false, std::nullopt},
        {std::string("at://did:plc:abc/ing.dasl.masl/r\0k", 34), false, std::nullopt},
        {"at://did:pl1c:abc" + at + "rk", false, std::nullopt},
        {"at://did:plC:abc" + at + "rk", false, std::nullopt},
        {"at://DID:plc:abc" + at + "rk", false, std::nullopt},
        {"At://did:plc:abc" + at + "rk", false, std::nullopt},
        {"at://did:plc:abc/ing.dasl.MASL/rk", false, std::nullopt},
        {"at://did:plc:abc/ingXdasl.masl/rk", false, std::nullopt},
        {"at://did:plc:abc/ing.dasl.masl.x/rk", false, std::nullopt},
        // The space form: no link, no length limit on its DIDs, its own characters per part.
        {space + at + "rk", true, std::nullopt},
        {"at:space/did:plc:" + id300 + "/app.x/self/did:plc:%75" + at + "rk", true, std::nullopt},
        {"at:space/did:plc:s/A-b.9/did:plc:x/did:plc:u" + at + "r~k", true, std::nullopt},
        {"at:space/did:plc:s/app.x/self/extra/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app:x/self/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app_x/self/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app.x/se%6c/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app.x/self/did:plc:u" + at, false, std::nullopt},
        {"at:space/did:plc:s//self/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app.x/self/did:plc:" + at + "rk", false, std::nullopt},
        {"at:space/did:plc:s/app.x/self/did:Plc:u" + at + "rk", false, std::nullopt},
        {"at:spaces/did:plc:s/app.x/self/did:plc:u" + at + "rk", false, std::nullopt},
        {"at:space//did:plc:s/app.x/self/did:plc:u" + at + "rk", false, std::nullopt},
        {"at://did:plc:s/app.x/self/did:plc:u" + at + "rk", false, std::nullopt},
        {space + at + std::string(512, 'k'), true, std::nullopt},
        {space + at + std::string(513, 'k'), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = tiles::address(c.text);
        EXPECT_EQ(found.has_value(), c.tile) << c.text.substr(0, 80);
        if (found) {
            // Compares the optionals themselves, so a space address must have no link at all, not
            // just a different one.
            EXPECT_EQ(found->link, c.link) << c.text.substr(0, 80);
        }
    }
}

// Gives a live tile without a web view, which is enough for trimming by stamp. A larger stamp
// means drawn later.
tiles::Live live(std::uint64_t stamp) {
    tiles::Live tile;
    tile.stamp = stamp;
    return tile;
}

TEST(TileTrim, KeepsTheSixDrawnLastAndNeverPendingOrFailedOnes) {
    tiles::State state;
    state.slots.emplace("pending", tiles::Pending{});
    state.slots.emplace("failed", tiles::Failed{});
    // Five live tiles with stamps 10 to 14 stay under the limit of six. With the pending and the
    // failed slot that makes 7, and the first trim removes nothing.
    for (int i = 0; i < 5; ++i) state.slots.emplace("live" + std::to_string(i), live(10 + i));
    state.trim();
    EXPECT_EQ(state.slots.size(), 7u);
    // Two more: the two drawn longest ago go; on equal stamps the smaller key goes first.
    state.slots.emplace("b-late", live(3));
    state.slots.emplace("a-late", live(3));
    state.trim();
    // Seven live tiles are one over the limit, so 9 slots become 8. Both newcomers have stamp 3,
    // the lowest, and "a-late" sorts before "b-late".
    EXPECT_EQ(state.slots.size(), 8u);
    EXPECT_FALSE(state.slots.contains("a-late"));
    EXPECT_TRUE(state.slots.contains("b-late"));
    EXPECT_TRUE(state.slots.contains("pending"));
    EXPECT_TRUE(state.slots.contains("failed"));
}

// A stand-in for the web engine: it makes pages without widgets and keeps what it was given.
struct Pages {
    // Shared by the page and the list in Pages, so a test can still read the options and send
    // events after the page itself is gone.
    struct Made {
        platform::web::TileOptions options;
        std::vector<float> zooms;
    };
    std::vector<std::shared_ptr<Made>> made;
    std::string refuse;  // a failure to give instead of a page
    // Pages that exist now, whereas made.size() counts every page ever made. The difference tells
    // whether a slot has let its web view go.
    int alive = 0;
};

// Counts itself in Pages from construction to destruction, and records each zoom in order so that
// a needless repeat would show.
class FakePage : public platform::web::TileView {
public:
    FakePage(std::shared_ptr<Pages> pages, std::shared_ptr<Pages::Made> made)
        : pages_(std::move(pages)), made_(std::move(made)) {
        ++pages_->alive;
    }
    ~FakePage() override { --pages_->alive; }
    QWidget* widget() override { return nullptr; }
    void set_zoom(float factor) override { made_->zooms.push_back(factor); }
    void set_background(platform::web::Colour) override {}

private:
    // Held as a shared pointer because the destructor still counts down in it, even if the fixture
    // has let go of its own.
    std::shared_ptr<Pages> pages_;
    std::shared_ptr<Pages::Made> made_;
};

class TilesTest : public PaneWindowTest {
protected:
    // The page maker is reached through a reference that outlives the test, so the earlier one is
    // kept here and put back by the destructor. Otherwise later tests would go on getting fake
    // pages.
    TilesTest() : kept_(tiles::page_maker()) {
        tiles::page_maker() = [pages = pages](
                                  platform::web::TileOptions options,
                                  std::string* error) -> std::unique_ptr<platform::web::TileView> {
            // Read at each call, so a test can make pages fail from some point on. A null page
            // together with an error text is how a maker reports failure.
            if (!pages->refuse.empty()) {
                *error = pages->refuse;
                return nullptr;
            }
            auto made = std::make_shared<Pages::Made>();
            made->options = std::move(options);
            pages->made.push_back(made);
            return std::make_unique<FakePage>(pages, made);
        };
        // A window of its own, so that no drawing of the pane takes up the rows marked for
        // measuring before a test looks.
        window_ = &cx.open_window({400, 300}, [](ui::Window&, ui::App& app) {
            return app.new_entity<Blank>([](ui::Context<Blank>&) { return Blank{}; });
        });
    }
    ~TilesTest() override { tiles::page_maker() = kept_; }
    // Stands in for the base fixture's window in these tests, so that run_tiles is given the blank
    // one.
    ui::Window& window() { return *window_; }

    // Draws tile paragraph `key` as the Markdown of turn `turn` does, then runs the fetches.
    void draw_tile(const std::string& key, const std::string& uri = kTile, std::uint64_t turn = 0) {
        // A key without a slot is queued by draw and fetched by run_tiles. A key that already has
        // a live slot is only marked as drawn again, with no new fetch. The drawn element is
        // thrown away, since only the state matters here.
        with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
            const auto link = tiles::address(uri)->link;
            (void)tiles::draw(p.log.tiles, key, uri, link, c.global<Theme>());
            p.run_tiles(turn, window(), c);
        });
        cx.run_until_parked();
    }
    // Null when the key was never drawn or its slot was dropped. The pointer leads into the slots,
    // so look it up again after anything that may remove one.
    const tiles::Slot* slot(const std::string& key) {
        const auto& slots = read().log.tiles->slots;
        auto it = slots.find(key);
        return it == slots.end() ? nullptr : &it->second;
    }
    // Null also for a slot that is still pending or has failed.
    const tiles::Live* live_slot(const std::string& key) {
        const tiles::Slot* s = slot(key);
        return s ? std::get_if<tiles::Live>(s) : nullptr;
    }
    // The page is numbered in the order of making, and at() throws for one that was never made.
    // Events go through the recorded options, so they can also be sent for a page that has ended.
    void send(std::size_t page, Event event) {
        pages->made.at(page)->options.events(event);
        cx.run_until_parked();
    }

    std::shared_ptr<Pages> pages = std::make_shared<Pages>();

private:
    struct Blank {
        ui::AnyElement render(ui::Window&, ui::Context<Blank>&) { return ui::div(); }
    };
    tiles::PageMaker kept_;
    ui::Window* window_ = nullptr;
};

TEST_F(TilesTest, AFetchedTileRunsLiveWithTheServicesPageAndHeight) {
    start_service();
    signed_in_pane();
    draw_tile("tile-a", kTile, 3);
    const tiles::Live* tile = live_slot("tile-a");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->name, "Release checklist");
    EXPECT_EQ(tile->height, 240);
    ASSERT_EQ(pages->made.size(), 1u);
    EXPECT_NE(pages->made[0]->options.html.find("Release checklist"), std::string::npos);
    EXPECT_EQ(pages->made[0]->options.base_url, url());
    // The range is half open: the tile was drawn in turn 3, so only row 3 is marked to be measured
    // again.
    EXPECT_EQ(read().log.dirty, (std::pair<std::uint64_t, std::uint64_t>{3, 4}));
    EXPECT_TRUE(read().log.tiles->waiting.empty());
    // The page may not frame anything but the tile domain's subdomains.
    EXPECT_FALSE(pages->made[0]->options.frame_allowed("https://example.com/"));
    EXPECT_TRUE(pages->made[0]->options.frame_allowed("about:srcdoc"));
}

TEST_F(TilesTest, HeightReportsAreClampedAndSmallChangesIgnored) {
    start_service();
    signed_in_pane();
    draw_tile("tile-a", kTile, 2);
    struct Case {
        float reported;
        float height;
        bool relaid;
    };
    // The cases run in order on one tile, each from the height the last one left. 10 is raised to
    // 48 and 5000 cut to 720. From 300, the reports 300.4 and 299.2 are less than 1 away and
    // ignored, while 301 is exactly 1 away and taken.
    const Case cases[] = {
        {10, 48, true},       {5000, 720, true},    {300, 300, true},
        {300.4f, 300, false}, {299.2f, 300, false}, {301, 301, true},
    };
    for (const auto& c : cases) {
        // Cleared before each report, so that a mark can only come from this one. The tile is in
        // turn 2, so a marked range ends at 3 and never at 0.
        with_pane([](Velmora& p, ui::Context<Velmora>&) { p.log.dirty = {0, 0}; });
        send(0, {Kind::Height, c.reported});
        ASSERT_TRUE(live_slot("tile-a"));
        EXPECT_EQ(live_slot("tile-a")->height, c.height) << c.reported;
        EXPECT_EQ(read().log.dirty.second != 0, c.relaid) << c.reported;
    }
}

TEST_F(TilesTest, APageAsksTheTranscriptToScroll) {
    start_service();
    signed_in_pane();
    draw_tile("tile-a");
    auto aim = [&] {
        with_pane([](Velmora& p, ui::Context<Velmora>&) {
            p.log.pending_scroll = std::pair<std::uint64_t, float>{2, 0};
        });
    };
    // A scroll of the page takes the place of the transcript's own aim; no distance does not.
    aim();
    // Infinity is no usable distance, so the transcript's aim stays and serves the next event as
    // well.
    send(0, {Kind::Scroll, std::numeric_limits<float>::infinity()});
    EXPECT_TRUE(read().log.pending_scroll);
    send(0, {Kind::Scroll, -40});
    EXPECT_FALSE(read().log.pending_scroll);
}

TEST_F(TilesTest, APageThatFailsLetsItsWebViewGo) {
    start_service();
    signed_in_pane();
    draw_tile("tile-a");
    ASSERT_EQ(pages->alive, 1);
    // The Failed slot replaces the live one, which destroys its web view and brings alive from 1
    // to 0.
    send(0, {Kind::Failed, 0});
    ASSERT_TRUE(slot("tile-a"));
    EXPECT_TRUE(std::holds_alternative<tiles::Failed>(*slot("tile-a")));
    EXPECT_EQ(pages->alive, 0);
    // Nothing it sends afterwards changes anything.
    send(0, {Kind::Height, 500});
    EXPECT_TRUE(std::holds_alternative<tiles::Failed>(*slot("tile-a")));
}

TEST_F(TilesTest, FailuresOfTheFetchOrTheViewAreWrittenAndMarkTheTileFailed) {
    start_service();
    signed_in_pane();
    const std::string missing = "at://did:plc:nobody/ing.dasl.masl/none";
    testing::internal::CaptureStderr();
    draw_tile("tile-missing", missing);
    // Set only after the first tile, which fails earlier, at the fetch with a 404. The second is
    // fetched properly and fails when its page is to be made.
    pages->refuse = "the engine is gone";
    draw_tile("tile-refused");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<tiles::Failed>(*slot("tile-missing")));
    EXPECT_TRUE(std::holds_alternative<tiles::Failed>(*slot("tile-refused")));
    EXPECT_NE(err.find("velmora: a tile isn't running: 404 TileNotFound: There is no tile at " +
                       missing + "\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("velmora: a tile isn't running: the engine is gone\n"), std::string::npos)
        << err;
}

TEST_F(TilesTest, AnAnswerWithoutItsPageFailsWithTheReadersWords) {
    testing_support::LoopbackServer server;
    // The answer is a 200 with valid JSON but no "html", so it is the reading of it that fails,
    // and the message has to name that field.
    server.answer("GET", "/xrpc/ai.velmora.tile.get", 200, R"({"name": "n", "height": 100})");
    api::Login login = key_login();
    login.url = server.url();
    give_client(login);
    // This test does not sign the pane in, so the agent that the request names is set by hand.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.agent = "atlas"; });
    testing::internal::CaptureStderr();
    draw_tile("tile-a");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::holds_alternative<tiles::Failed>(*slot("tile-a")));
    EXPECT_NE(err.find("velmora: a tile isn't running: "), std::string::npos);
    EXPECT_NE(err.find("html"), std::string::npos) << err;
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.last().query,
              "agent=atlas&uri=at%3A%2F%2Fdid%3Aplc%3Aatlas3hb2c4d5e6f7g8h9j0k"
              "%2Fing.dasl.masl%2Frelease-checklist");
    // Dropped while the local server it talks to still exists.
    drop_client();
}

TEST_F(TilesTest, UnusableServiceHeightsStartAtTheLoadingHeight) {
    testing_support::LoopbackServer server;
    api::Login login = key_login();
    login.url = server.url();
    give_client(login);
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.agent = "atlas"; });
    struct Case {
        // Kept as text and pasted into the JSON, so that each number reaches the reader exactly as
        // written.
        const char* height;
        float used;
    };
    // 360 is the height of a loading tile. A positive 12.5 is used as it stands, without the
    // minimum of 48 that a page's own reports get. Zero, negative numbers and 100001 fall back to
    // 360, as does 1e39, which is beyond the largest float of about 3.4e38.
    const Case cases[] = {{"12.5", 12.5f}, {"0", 360}, {"-4", 360}, {"100001", 360}, {"1e39", 360}};
    int n = 0;
    for (const auto& c : cases) {
        server.answer("GET", "/xrpc/ai.velmora.tile.get", 200,
                      std::string(R"({"name": "n", "html": "<p>", "height": )") + c.height + "}");
        // A new key each time, because a tile that is already live would not be fetched again.
        const std::string key = "tile-" + std::to_string(n++);
        draw_tile(key);
        ASSERT_TRUE(live_slot(key)) << c.height;
        EXPECT_EQ(live_slot(key)->height, c.used) << c.height;
    }
    drop_client();
}

TEST_F(TilesTest, WithoutAClientTheTilesStayLoading) {
    draw_tile("tile-a");
    EXPECT_TRUE(std::holds_alternative<tiles::Pending>(*slot("tile-a")));
    // The queue is emptied even without a client to fetch with, while the slot stays pending.
    EXPECT_TRUE(read().log.tiles->waiting.empty());
    EXPECT_TRUE(pages->made.empty());
}

TEST_F(TilesTest, AResetTranscriptDropsItsTilesAndTheAnswersOnTheirWay) {
    start_service();
    signed_in_pane();
    draw_tile("tile-a");
    ASSERT_EQ(pages->alive, 1);
    // This copy of the pointer keeps the old state alive past the reset, so that it can be checked
    // for late arrivals.
    auto old = read().log.tiles;
    // One more on its way while the transcript resets.
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) {
        (void)tiles::draw(p.log.tiles, "tile-b", kTile, std::nullopt, c.global<Theme>());
        // The fetch and the reset happen in one update, so the answer for tile-b can only arrive
        // after the reset. Neither the old state nor the new one may take it in.
        p.run_tiles(0, window(), c);
        p.reset_chat(c);
    });
    cx.run_until_parked();
    EXPECT_EQ(pages->alive, 0);
    EXPECT_TRUE(old->slots.empty());
    EXPECT_TRUE(read().log.tiles->slots.empty());
}

TEST_F(TilesTest, ASeventhLiveTileEndsTheOneDrawnLongestAgo) {
    start_service();
    signed_in_pane();
    for (int i = 0; i < 6; ++i) draw_tile("tile-" + std::to_string(i));
    // Drawn again in a new order: tile-3 is now the one drawn longest ago.
    for (int i : {3, 0, 1, 2, 4, 5}) draw_tile("tile-" + std::to_string(i));
    draw_tile("tile-6");
    EXPECT_EQ(pages->alive, 6);
    EXPECT_EQ(slot("tile-3"), nullptr);
    EXPECT_TRUE(live_slot("tile-6"));
    // Drawn again it is loading, and fetched anew.
    draw_tile("tile-3");
    EXPECT_TRUE(live_slot("tile-3"));
    // Six first pages, one for tile-6 and one for tile-3's return make 8; the second round of
    // drawing made none. The return also puts seven live tiles in place, so the next oldest,
    // tile-0, has to go.
    EXPECT_EQ(pages->made.size(), 8u);
    EXPECT_EQ(pages->alive, 6);
    EXPECT_TRUE(live_slot("tile-6"));  // the newest is kept although it was drawn only once
}

// One tile paragraph drawn on its own, with the pane's tiles state.
struct TileAlone {
    // Shared with the test, which puts slots in directly instead of fetching them.
    std::shared_ptr<tiles::State> state;
    std::string uri = kTile;
    ui::AnyElement render(ui::Window&, ui::Context<TileAlone>& cx) {
        // Nothing comes back for a failed tile without a link, and the text then stands in for it.
        // The "t" element wraps either one, so its bounds give the height of what was drawn.
        auto drawn = tiles::draw(state, "k", uri, tiles::address(uri)->link, cx.global<Theme>());
        return ui::div()
            .w(ui::px(600))
            .child(ui::div().id("t").child(drawn ? std::move(*drawn) : ui::AnyElement("as text")));
    }
};

TEST_F(TilesTest, ATileLooksLikeItsSlot) {
    auto state = std::make_shared<tiles::State>();
    std::optional<ui::Entity<TileAlone>> view;
    ui::Window& w = cx.open_window({700, 900}, [&](ui::Window&, ui::App& app) {
        view = app.new_entity<TileAlone>([&](ui::Context<TileAlone>&) { return TileAlone{state}; });
        return *view;
    });
    // The slots live outside the view, so changing them does not redraw it; notify asks for that.
    auto redraw = [&](std::function<void(TileAlone&)> f) {
        view->update(cx, [&](TileAlone& t, ui::Context<TileAlone>& c) {
            f(t);
            c.notify();
        });
        cx.run_until_parked();
        w.draw();
    };
    // Loading: queued once, however often it is drawn.
    redraw([](TileAlone&) {});
    EXPECT_EQ(w.bounds_of("t")->size.height, 360);
    EXPECT_EQ(state->waiting.size(), 1u);

    // Live: the frame at the tile's height and its caption; zoom is applied when it changes.
    auto made = std::make_shared<Pages::Made>();
    tiles::Live tile;
    tile.name = "Release checklist";
    tile.height = 200;
    // Handed a fake page directly, as nothing in this test runs the queue.
    tile.web = std::make_unique<tiles::Web>(std::make_unique<FakePage>(pages, made), nullptr);
    state->slots["k"] = std::move(tile);
    redraw([](TileAlone&) {});
    redraw([](TileAlone&) {});
    // The frame takes 200 of this, so the caption adds more than nothing but less than 40.
    EXPECT_GT(w.bounds_of("t")->size.height, 200);
    EXPECT_LT(w.bounds_of("t")->size.height, 240);
    EXPECT_TRUE(w.has_text("Release checklist"));
    EXPECT_TRUE(w.has_text("Open in browser"));
    // Two draws at the same zoom set it only once.
    EXPECT_EQ(made->zooms, std::vector<float>{1});
    // Each draw of a live tile takes the newest counter as its stamp, which is what trimming sorts
    // by.
    EXPECT_EQ(std::get<tiles::Live>(state->slots["k"]).stamp, state->counter);
    cx.click(w, "k.open");
    EXPECT_EQ(cx.test_services().opened_urls,
              std::vector<std::string>{
                  "https://tiles.velmora.example.com/@did:plc:atlas3hb2c4d5e6f7g8h9j0k/"
                  "release-checklist"});
    zoom::LEVEL = 1.5f;
    redraw([](TileAlone&) {});
    EXPECT_EQ(made->zooms, (std::vector<float>{1, 1.5f}));
    // At 1.5 the frame alone is 200 × 1.5 = 300 high, and the caption comes on top.
    EXPECT_GT(w.bounds_of("t")->size.height, 300);
    // The level is global, so it is set back for the draws and tests that follow.
    zoom::LEVEL = 1;

    // Failed: the card, or the paragraph as text without a link.
    state->slots["k"] = tiles::Failed{};
    redraw([](TileAlone&) {});
    // kTile has a link, so its failed slot draws a card. The space address below has none and
    // falls back to text.
    EXPECT_TRUE(w.has_id("k.tile"));
    redraw(
        [](TileAlone& t) { t.uri = "at:space/did:plc:s/app.x/self/did:plc:u/ing.dasl.masl/rk"; });
    EXPECT_TRUE(w.has_text("as text"));
}

}  // namespace
}  // namespace pane_test
