/*
 * Checks account pictures from download to screen: fetching and shrinking them, building their
 * address, drawing them or a letter instead, and the root view's rule of one fetch per entry in
 * faces. An entry is made before its fetch starts and filled when the picture arrives; an entry
 * without a value means no picture so far. Signing out removes the entry, and a picture that
 * arrives later must not bring it back. Tests that need another server clear faces, change the
 * root's url and call load_faces() themselves.
 */
#include <algorithm>

#include <future>

#include "desktop_fixture.h"
#include "png.h"
#include "support/loopback_server.h"
#include "theme/theme.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/image.h"
#include "ui/scene.h"

using namespace desktop_test;

namespace {

// Draws the avatars of some sign-ins as the root view has them.
struct Faces {
    ui::Entity<Desktop> desktop;
    std::vector<api::Login> logins;

    ui::AnyElement render(ui::Window&, ui::Context<Faces>& cx) {
        const Desktop& d = desktop.read(cx);
        // The size of this list before each push serves as the box's id, so the sign-in at index 4
        // is found as ("face", 4).
        std::vector<ui::AnyElement> faces;
        for (const api::Login& login : logins)
            faces.push_back(ui::div()
                                .id(ui::ElementId("face", faces.size()))
                                .child(d.face(login, cx.global<Theme>(), 24)));
        return ui::div().flex_col().children(std::move(faces));
    }
};

// Returns copies, so the result doesn't depend on the window keeping that frame.
std::vector<ui::ImagePrimitive> images(const ui::Window& window) {
    std::vector<ui::ImagePrimitive> out;
    for (const ui::Primitive& p : window.last_frame()->scene().primitives)
        if (auto* image = std::get_if<ui::ImagePrimitive>(&p.shape)) out.push_back(*image);
    return out;
}

std::string png(int width, int height) { return devservice::picture("seed", width, height, true); }

}  // namespace

TEST(AccountPicture, DecodesAPictureToFitAndGivesNothingForAnythingElse) {
    testing_support::LoopbackServer server;
    // Status and body are captured by value because the handler runs later, when serve() has long
    // returned.
    const auto serve = [&](const std::string& path, int status, std::string body) {
        server.on("GET", path, [status, body](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "image/png");
        });
    };
    serve("/small", 200, png(64, 64));
    serve("/wide", 200, png(300, 150));
    serve("/tall", 200, png(50, 400));
    // This answer and the redirect below carry a good picture, so the status alone must rule them
    // out.
    serve("/missing", 404, png(64, 64));
    serve("/moved", 302, png(64, 64));
    serve("/text", 200, "hello");
    // Forty bytes hold the PNG signature (8) and the whole header chunk (25), then break off 7
    // bytes into the next chunk: the size can be read but the image can't.
    serve("/cut", 200, png(64, 64).substr(0, 40));
    // Begins with a good picture and goes on for another 5 MiB, so it is the length that sets it
    // apart from /small.
    serve("/huge", 200, png(64, 64) + std::string(5 * 1024 * 1024, '\0'));
    struct Case {
        std::string address;
        int width, height;  // 0: no picture
    };
    // The longer side is brought down to 128 and the other follows in proportion: 300x150 becomes
    // 128x64, and 50x400 becomes 16x128. A 64x64 picture already fits and isn't enlarged.
    const Case cases[] = {
        {server.url() + "/small", 64, 64},
        {server.url() + "/wide", 128, 64},
        {server.url() + "/tall", 16, 128},
        {server.url() + "/missing", 0, 0},
        {server.url() + "/moved", 0, 0},
        {server.url() + "/text", 0, 0},
        {server.url() + "/cut", 0, 0},
        {server.url() + "/huge", 0, 0},
        {"http://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/x", 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<bluesky::pictures::Picture> picture =
            bluesky::pictures::account_picture(c.address);
        if (c.width == 0) {
            EXPECT_FALSE(picture) << c.address;
            continue;
        }
        // Checks the optional first and then the picture inside it, which could itself be null.
        ASSERT_TRUE(picture && *picture) << c.address;
        EXPECT_EQ((*picture)->width(), c.width) << c.address;
        EXPECT_EQ((*picture)->height(), c.height) << c.address;
    }

    // Several at once, each with its own agent.
    std::vector<std::optional<bluesky::pictures::Picture>> got(8);
    // The slots exist before the threads start and each thread writes only its own, so no lock is
    // needed; they are read after the joins.
    std::vector<std::thread> threads;
    for (auto& slot : got)
        threads.emplace_back(
            [&] { slot = bluesky::pictures::account_picture(server.url() + "/wide"); });
    for (auto& t : threads) t.join();
    for (const auto& picture : got) {
        ASSERT_TRUE(picture && *picture);
        EXPECT_EQ((*picture)->width(), 128);
    }
}

TEST(AvatarAddress, EncodesWhatAPathSegmentCannotHold) {
    struct Case {
        const char* did;
        const char* address;
    };
    // A colon may stand in a path segment, so a did stays readable. A slash, question mark or hash
    // would end the segment, and a bare percent sign would read as the start of an escape. Text
    // outside ASCII is escaped byte by byte: é is C3 A9 in UTF-8.
    const Case cases[] = {
        {"did:plc:abc123", "http://s/avatar/did:plc:abc123"},
        {"did:web:example.com", "http://s/avatar/did:web:example.com"},
        {"a/b", "http://s/avatar/a%2Fb"},
        {"a b?c#d", "http://s/avatar/a%20b%3Fc%23d"},
        {"100%", "http://s/avatar/100%25"},
        {"é", "http://s/avatar/%C3%A9"},
        {"", "http://s/avatar/"},
    };
    for (const Case& c : cases) EXPECT_EQ(avatar_address("http://s", c.did), c.address) << c.did;
}

TEST_F(DesktopTest, AvatarsAreFetchedOnceAndFallBackToALetter) {
    open({login_a(), login_b()});
    // One entry for each saved sign-in of the address, put in before its fetch.
    EXPECT_EQ(desktop().faces.count(kDidA), 1u);
    EXPECT_EQ(desktop().faces.count(kDidB), 1u);

    struct Case {
        std::string did, handle, letter;  // letter: none when the picture is drawn
    };
    // Pictures are looked up by did, so the unknown one always gets a letter. That letter is the
    // handle's first, in Unicode upper case, which turns ß into two letters; an empty handle gives
    // A.
    const Case cases[] = {
        {"did:plc:nobody", "écrin", "É"},
        {"did:plc:nobody", "ßtraße", "SS"},
        {"did:plc:nobody", "", "A"},
        {"did:plc:nobody", "zed", "Z"},
        {kDidA, "dev", ""},  // the service has its picture
    };
    std::vector<api::Login> logins;
    for (const Case& c : cases) logins.push_back({url(), c.did, "t", c.handle, ""});
    ui::Window& faces = cx.open_window({200, 400}, [&](ui::Window&, ui::App& app) {
        return app.new_entity<Faces>([&](ui::Context<Faces>&) { return Faces{*root, logins}; });
    });
    const std::vector<std::string> texts = faces.texts();
    for (const Case& c : cases) {
        if (c.letter.empty()) continue;
        EXPECT_NE(std::find(texts.begin(), texts.end(), c.letter), texts.end()) << c.handle;
    }
    // Five faces but four texts: the one with a picture draws no letter behind it.
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(faces.bounds_of(ui::ElementId("face", 0))->size.height, 24);
    // The fetched picture, decoded, fills its round box.
    ASSERT_TRUE(desktop().faces.at(kDidA).has_value());
    EXPECT_EQ((*desktop().faces.at(kDidA))->width(), 64);
    const std::vector<ui::ImagePrimitive> drawn = images(faces);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].image, *desktop().faces.at(kDidA));
    const std::optional<ui::Bounds> box = faces.bounds_of(ui::ElementId("face", 4));
    ASSERT_TRUE(box);
    EXPECT_EQ(drawn[0].bounds.size, (ui::Size{24, 24}));
    EXPECT_EQ(drawn[0].bounds.origin, box->origin);
    // Half of the 24-pixel side, the least radius that makes the square a circle.
    EXPECT_GE(drawn[0].corner_radii.top_left, 12);
    EXPECT_GE(drawn[0].corner_radii.bottom_right, 12);
    // This window's view holds a handle to the root, so it goes before the fixture takes the root
    // down.
    faces.close();
}

TEST_F(DesktopTest, ASignOutDropsItsAvatarAndAMissingPictureStaysALetter) {
    testing_support::LoopbackServer nothing;
    nothing.answer("GET", "/avatar/did:plc:dev7x2kq4m5n6p7r8s9t0v1w", 404, "{}");
    open({login_a()});
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
        // open() has already made an entry for this account, and with it in place load_faces()
        // would ask for nothing.
        d.faces.clear();
        d.url = nothing.url();
        d.load_faces(dcx);
    });
    settle();
    ASSERT_EQ(desktop().faces.count(kDidA), 1u);
    EXPECT_FALSE(desktop().faces.at(kDidA).has_value());
    const std::size_t asked = nothing.requests().size();
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) { d.load_faces(dcx); });
    settle();
    EXPECT_EQ(nothing.requests().size(), asked);  // fetched once while its entry exists
    EXPECT_EQ(asked, 1u);
    // Puts the root back on the fixture's address before the sign-out. The entry without a picture
    // is still there, so the check at the end shows that such entries are dropped too.
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) { d.url = url(); });

    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    settle();
    EXPECT_EQ(desktop().faces.count(kDidA), 0u);
}

TEST_F(DesktopTest, ASignOutWhileItsAvatarIsFetchedDropsThePicture) {
    testing_support::LoopbackServer held;
    // arrived tells the test that the request is in; release lets the handler answer. A promise
    // can be set only once, so the handler is good for a single request.
    std::promise<void> arrived, release;
    std::shared_future<void> released = release.get_future().share();
    held.on("GET", std::string("/avatar/") + kDidA,
            [&](const httplib::Request&, httplib::Response& res) {
                arrived.set_value();
                // The limit keeps the server's thread from waiting forever if the test stops
                // before it releases the answer.
                released.wait_for(std::chrono::seconds(10));
                res.set_content(png(64, 64), "image/png");
            });
    open({login_a()});
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
        d.faces.clear();
        d.url = held.url();
        d.load_faces(dcx);
    });
    // Without this wait the sign-out could come before the request, and the test would no longer
    // cover a picture that arrives late.
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    // Checked while the answer is still held back, so the entry is gone before the picture comes.
    EXPECT_EQ(desktop().faces.count(kDidA), 0u);
    release.set_value();
    settle();
    EXPECT_EQ(held.requests().size(), 1u);
    EXPECT_EQ(desktop().faces.count(kDidA), 0u);  // the late picture found no entry to fill
}

TEST_F(DesktopTest, EachSignInFetchesOnlyTheAvatarsNotAskedForYet) {
    open({login_a()});
    const std::string avatar_a = std::string("/avatar/") + kDidA;
    const std::string avatar_b = std::string("/avatar/") + kDidB;
    EXPECT_EQ(requests(avatar_a), 1u);
    ASSERT_TRUE(desktop().faces.at(kDidA).has_value());

    const AccountAction again{AccountAction::SignedIn{api::Session{kDidA, kHandleA, {}, {}, {}}}};
    emit(shown(), again);
    EXPECT_EQ(requests(avatar_a), 1u);

    // A sign-in saved meanwhile is fetched at the next SignedIn, the first one is not again.
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) {
        // The first account is selected last so that it stays the newest, as the pane on screen is
        // still its own.
        ASSERT_TRUE(d.accounts.select(login_b()));
        ASSERT_TRUE(d.accounts.select(login_a()));
    });
    emit(shown(), again);
    EXPECT_EQ(requests(avatar_a), 1u);
    // requests() sees only the first service's log. The second account's avatar shows up there
    // because the proxy sends a request elsewhere only if it carries that account's key.
    EXPECT_EQ(requests(avatar_b), 1u);
    EXPECT_TRUE(desktop().faces.at(kDidB).has_value());
}
