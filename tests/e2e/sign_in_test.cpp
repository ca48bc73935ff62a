// First start: a device sign-in through the browser link, kept in the keychain, and a second
// start against the same service that reconnects without asking.
#include <httplib.h>

#include "e2e/session.h"

namespace e2e {
namespace {

// Whether the service takes a token, asked without ever printing it.
int status_with(const std::string& url, const std::string& token) {
    httplib::Client client(url);
    auto got = client.Get("/xrpc/ai.velmora.session.get",
                          httplib::Headers{{"Authorization", "Bearer " + token}});
    return got ? got->status : 0;
}

TEST_F(EndToEnd, FirstStartSignsInThroughTheBrowserAndTheNextStartReconnects) {
    {
        Program program(seat, service.url());
        ASSERT_EQ(program.start(), "");
        ASSERT_EQ(sign_in(program), "");
        ASSERT_TRUE(eventually([&] { return seat.saved_sign_ins(service.url()).size() == 1; }))
            << "the sign-in never reached the keychain";
        const api::Login saved = seat.saved_sign_ins(service.url()).front();
        EXPECT_EQ(saved.url, service.url());
        EXPECT_EQ(saved.did, kDid);
        EXPECT_EQ(saved.handle, kHandle);
        EXPECT_NE(saved.token, Service::kKey) << "the device sign-in's own token is kept";
        EXPECT_EQ(status_with(service.url(), saved.token), 200) << "the kept token is refused";
        // The signed-in pane shows, not the sign-in screen.
        EXPECT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
        EXPECT_FALSE(sign_in_button(program)) << program.shot("still-signing-in");
        ASSERT_TRUE(program.keys("ctrl+q"));
        ASSERT_EQ(program.wait(kPatience), 0) << program.errors();
    }

    const size_t starts = service.count("POST /oauth/login/start");
    const size_t links = seat.opened().size();
    const size_t sessions = service.count("GET /xrpc/ai.velmora.session.get 200");
    const size_t lists = service.count("ai.velmora.thread.list 200");
    Program again(seat, service.url());
    ASSERT_EQ(again.start(), "");
    ASSERT_TRUE(eventually([&] {
        return service.count("GET /xrpc/ai.velmora.session.get 200") > sessions &&
               service.count("ai.velmora.thread.list 200") > lists;
    })) << "the second start didn't reconnect: "
        << again.shot("second-start");
    EXPECT_FALSE(sign_in_button(again)) << again.shot("asked-again");
    EXPECT_EQ(service.count("POST /oauth/login/start"), starts) << "a new sign-in was started";
    EXPECT_EQ(seat.opened().size(), links) << "the browser was opened again";
    EXPECT_EQ(seat.saved_sign_ins(service.url()).size(), 1u);
}

}  // namespace
}  // namespace e2e
