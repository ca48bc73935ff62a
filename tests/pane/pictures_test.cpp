#include <httplib.h>

#include <filesystem>

#include "pane_fixture.h"
#include "support/temp_dir.h"

using namespace pane_test;

namespace {

// The pane's picture loader, with the stand-in service as its image host.
class PanePictures : public PaneTest {
protected:
    // The cache goes into the temporary home. The service must run before the prefix is set, since
    // url() is empty until then.
    PanePictures() {
        env.set("XDG_CACHE_HOME", (home.path() / "cache").string());
        start_service();
        with_pane(
            [&](Velmora& p, ui::Context<Velmora>&) { p.bluesky.pictures.prefix = url() + "/"; });
    }

    // Without rules this reads the service's figures; with rules it posts them, such as {"holdMs":
    // 100} to delay each picture.
    api::Json pictures(const api::Json& rules = nullptr) {
        httplib::Client http("127.0.0.1", std::stoi(url().substr(url().rfind(':') + 1)));
        auto got = rules.is_null() ? http.Get("/dev/pictures")
                                   : http.Post("/dev/pictures", rules.dump(), "application/json");
        EXPECT_TRUE(got && got->status == 200);
        return got ? api::Json::parse(got->body) : api::Json();
    }

    // A page of `count` posts, each by an author of its own.
    bluesky::Feed page(int count) {
        // The number in each address makes it unique, so a page of ten asks for ten separate
        // pictures.
        bluesky::Feed feed;
        for (int i = 0; i < count; ++i) {
            bluesky::Post post;
            post.author.avatar =
                url() + "/img/avatar/plain/did:plc:" + std::to_string(i) + "/a@jpeg";
            feed.posts.push_back(post);
        }
        return feed;
    }

    const bluesky::pictures::Pictures& loader() { return read().bluesky.pictures; }
};

TEST_F(PanePictures, AtMostSixLoadAtOnceAndEachFreedPlaceIsFilled) {
    give_client();
    pictures({{"holdMs", 100}});
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_pictures(page(10), c); });
    // Read before any pending work runs: of ten pictures six are loading and four wait. The held
    // answers make the loads overlap, so the service can see how many come at once.
    EXPECT_EQ(loader().queue.loading.size(), 6u);
    EXPECT_EQ(loader().queue.pending.size(), 4u);
    const int before = redraws;
    cx.run_until_parked();
    EXPECT_EQ(loader().images.size(), 10u);
    EXPECT_TRUE(loader().queue.loading.empty());
    EXPECT_GT(redraws, before);
    const api::Json stats = pictures();
    EXPECT_EQ(stats["most"], 6);
    EXPECT_EQ(stats["served"].size(), 10u);
    EXPECT_FALSE(loader().disk) << "the key's account has no handle, so no disk cache";
}

TEST_F(PanePictures, ASignOutDropsLateResultsAndLeavesNoAccountFolder) {
    api::Login login = key_login();
    login.handle = "ann.example";
    give_client(login);
    // The delay keeps all three loads unfinished while the sign-out happens, so their results
    // arrive late.
    pictures({{"holdMs", 150}});
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_pictures(page(3), c); });
    ASSERT_TRUE(loader().disk);
    // The path is copied now because the sign-out has to remove the folder.
    const std::filesystem::path folder = loader().disk->dir();
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.sign_out(c); });
    cx.run_until_parked();
    EXPECT_EQ(pictures()["served"].size(), 3u) << "the loads were under way";
    EXPECT_TRUE(loader().images.empty());
    EXPECT_TRUE(loader().queue.loading.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(PanePictures, AvatarsAreWrittenToTheAccountsFolder) {
    api::Login login = key_login();
    login.handle = "ann.example";
    give_client(login);
    with_pane([&](Velmora& p, ui::Context<Velmora>& c) { p.bluesky_pictures(page(2), c); });
    cx.run_until_parked();
    ASSERT_TRUE(loader().disk);
    // One directory entry per avatar is expected, so two posts give two.
    std::size_t slots = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(loader().disk->dir()))
        ++slots;
    EXPECT_EQ(slots, 2u);
    EXPECT_EQ(loader().disk->dir().parent_path(),
              home.path() / "cache" / "VelmoraDesktop" / "bluesky-avatars-v1");
}

}  // namespace
