// A live tile in the window: the first thread's reply holds the release checklist page.
#include <thread>

#include "e2e/session.h"

namespace e2e {
namespace {

TEST_F(EndToEnd, ALiveTileRunsInsideTheWindowAndTakesClicksAndKeysAsAPersonGivesThem) {
    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.tile.get 200") > 0; }));

    // The page shows in a window inside the program's own, which stays the window it was, at
    // the height the page reports for itself (the service gives 240 px to begin with).
    // It has come to rest once the transcript has scrolled to its end.
    std::vector<Rect> tiles;
    int calm = 0;
    ASSERT_TRUE(eventually([&] {
        std::this_thread::sleep_for(150ms);
        const std::vector<Rect> now = seat.screen().children(program.window());
        const bool same = now.size() == 1 && tiles.size() == 1 && now[0].x == tiles[0].x &&
                          now[0].y == tiles[0].y && now[0].w == tiles[0].w &&
                          now[0].h == tiles[0].h;
        calm = same && now[0].h < 240 ? calm + 1 : 0;
        tiles = now;
        return calm >= 5;
    })) << program.shot("no-tile");
    EXPECT_EQ(seat.screen().window_of(program.pid(), "Velmora"), program.window());
    const Rect window = program.bounds();
    const Rect tile = tiles[0];
    const Rect transcript = Layout::transcript(window);
    EXPECT_GE(tile.x, transcript.x);
    EXPECT_LE(tile.x + tile.w, transcript.x + transcript.w);
    EXPECT_GE(tile.h, 80);

    // Its heading and three checkboxes are drawn, in the window's picture.
    std::vector<std::pair<int, int>> lines;
    ASSERT_TRUE(eventually([&] {
        lines = settled(program, tile).dark_bands(0, tile.w, 110, 1, 2);
        return lines.size() >= 4;
    })) << program.shot("tile-blank");

    // The composer takes what is typed, to begin with.
    const auto [field_x, field_y] = Layout::composer_field(window);
    ASSERT_TRUE(program.click(field_x, field_y));
    ASSERT_TRUE(program.type("before"));
    Picture composer = settled(program, Layout::composer(window));

    // A click ticks "Notes written", the third line, and gives the page the keyboard: Space
    // unticks it again, and what is typed goes to the page, not the composer.
    auto at = [&](size_t line) { return tile.y + (lines[line].first + lines[line].second) / 2; };
    std::string seen;
    for (const auto& [top, bottom] : lines)
        seen += " " + std::to_string(top) + "-" + std::to_string(bottom);
    const Picture unticked = program.picture().crop(tile);
    ASSERT_TRUE(program.click(tile.x + 19, at(2)));
    EXPECT_TRUE(eventually([&] { return program.picture().crop(tile).difference(unticked) > 0; }))
        << "lines" << seen << " in " << tile.x << "," << tile.y << " " << tile.w << "x" << tile.h
        << ": " << program.shot("tile-unticked");
    const Picture ticked = settled(program, tile);
    ASSERT_TRUE(program.keys("space"));
    EXPECT_TRUE(eventually([&] { return settled(program, tile).difference(ticked) > 0; }))
        << program.shot("tile-ticked");
    ASSERT_TRUE(program.type("into the page"));
    EXPECT_EQ(settled(program, Layout::composer(window)).difference(composer), 0)
        << program.shot("typed-into-the-composer");

    // Escape hands the keyboard back: what is typed next goes to the composer again.
    ASSERT_TRUE(program.keys("Escape"));
    ASSERT_TRUE(program.type("after"));
    EXPECT_TRUE(eventually([&] {
        return program.picture().crop(Layout::composer(window)).difference(composer) > 0;
    })) << program.shot("typed-nowhere");

    // With the page holding the keyboard, the new-thread keys still reach the program, and the
    // new thread holds no tile.
    ASSERT_TRUE(program.click(tile.x + tile.w - 20, at(0)));
    ASSERT_TRUE(program.keys("ctrl+n"));
    EXPECT_TRUE(eventually([&] { return seat.screen().children(program.window()).empty(); }))
        << program.shot("tile-left");
}

}  // namespace
}  // namespace e2e
