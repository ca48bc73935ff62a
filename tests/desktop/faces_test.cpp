#include <algorithm>

#include "desktop_fixture.h"
#include "support/loopback_server.h"
#include "theme/theme.h"
#include "ui/div.h"

using namespace desktop_test;

namespace {

// Draws the avatars of some sign-ins as the root view has them.
struct Faces {
    ui::Entity<Desktop> desktop;
    std::vector<api::Login> logins;

    ui::AnyElement render(ui::Window&, ui::Context<Faces>& cx) {
        const Desktop& d = desktop.read(cx);
        std::vector<ui::AnyElement> faces;
        for (const api::Login& login : logins)
            faces.push_back(ui::div()
                                .id(ui::ElementId("face", faces.size()))
                                .child(d.face(login, cx.global<Theme>(), 24)));
        return ui::div().flex_col().children(std::move(faces));
    }
};

}  // namespace

TEST(AvatarAddress, EncodesWhatAPathSegmentCannotHold) {
    struct Case {
        const char* did;
        const char* address;
    };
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
    const Case cases[] = {
        {"did:plc:nobody", "écrin", "É"},
        {"did:plc:nobody", "ßtraße", "SS"},
        {"did:plc:nobody", "", "A"},
        {"did:plc:nobody", "zed", "Z"},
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
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_EQ(faces.bounds_of(ui::ElementId("face", 0))->size.height, 24);
    faces.close();
}

TEST_F(DesktopTest, ASignOutDropsItsAvatarAndAMissingPictureStaysALetter) {
    testing_support::LoopbackServer nothing;
    nothing.answer("GET", "/avatar/did:plc:dev7x2kq4m5n6p7r8s9t0v1w", 404, "{}");
    open({login_a()});
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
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
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>&) { d.url = url(); });

    with_pane([](Velmora& p, ui::Context<Velmora>& pcx) { p.sign_out(pcx); });
    settle();
    EXPECT_EQ(desktop().faces.count(kDidA), 0u);
}
