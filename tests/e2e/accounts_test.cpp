// Two accounts on one service: adding the second, switching back to a parked pane that kept
// its thread, and signing out of one; and quitting with the keys, which leaves everything kept.
#include <httplib.h>

#include <algorithm>

#include "e2e/session.h"

namespace e2e {
namespace {

std::vector<std::string> dids(const std::vector<api::Login>& logins) {
    std::vector<std::string> out;
    for (const auto& login : logins) out.push_back(login.did);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(EndToEnd, ASecondAccountIsAddedAndTheParkedPaneKeepsItsThread) {
    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
    const Rect window = program.bounds();

    // The first account shows Juniper's thread.
    const size_t items = service.count("thread.getItems 200");
    ASSERT_TRUE(program.keys("ctrl+2"));
    ASSERT_TRUE(eventually([&] { return service.count("thread.getItems 200") > items; }));
    const Picture first_thread = settled(program, Layout::transcript(window));

    // "Add an account" starts a device sign-in at once; the browser approves the second.
    std::vector<int> rows = account_menu(program);
    ASSERT_GE(rows.size(), 5u) << program.shot("no-account-menu");
    const size_t links = seat.opened().size();
    const size_t sessions = service.count("GET /xrpc/ai.velmora.session.get 200");
    program.click(Layout::account_menu(window).x + 60, rows[3]);
    ASSERT_TRUE(seat.approve_newest_link(links, "&account=2"))
        << "no sign-in link was opened: " << program.shot("no-link");
    ASSERT_TRUE(eventually(
        [&] { return service.count("GET /xrpc/ai.velmora.session.get 200") > sessions; }));
    ASSERT_TRUE(eventually([&] { return seat.saved_sign_ins(service.url()).size() == 2; }));
    EXPECT_EQ(dids(seat.saved_sign_ins(service.url())),
              (std::vector<std::string>{kDid, kSecondDid}));
    EXPECT_EQ(seat.saved_sign_ins(service.url()).front().did, kSecondDid) << "newest first";
    const Picture second_thread = settled(program, Layout::transcript(window));
    EXPECT_GT(second_thread.difference(first_thread), 0.01)
        << "the second account shows the first one's thread: " << program.shot("second");

    // Back to the first: its parked pane comes back as it was, without a new session.
    const size_t sessions_before = service.count("GET /xrpc/ai.velmora.session.get 200");
    const size_t reloads = service.count("thread.getItems 200");
    rows = account_menu(program);
    ASSERT_EQ(rows.size(), 6u) << "two accounts, four rows: " << program.shot("menu-of-two");
    program.click(Layout::account_menu(window).x + 60, rows[4]);  // the account not shown
    ASSERT_TRUE(eventually([&] { return service.count("thread.getItems 200") > reloads; }))
        << "the parked pane's thread wasn't read again";
    EXPECT_TRUE(eventually([&] {
        return settled(program, Layout::transcript(window)).difference(first_thread) < 0.001;
    })) << "the parked pane lost its thread: "
        << program.shot("resumed");
    EXPECT_EQ(service.count("GET /xrpc/ai.velmora.session.get 200"), sessions_before);
    EXPECT_EQ(seat.saved_sign_ins(service.url()).front().did, kDid);

    // Signing out of it leaves the second account saved, offered on the sign-in screen.
    rows = account_menu(program);
    ASSERT_EQ(rows.size(), 6u) << program.shot("menu-again");
    program.click(Layout::account_menu(window).x + 60, rows[0]);
    ASSERT_TRUE(eventually([&] { return sign_in_button(program).has_value(); }))
        << program.shot("not-signed-out");
    ASSERT_TRUE(eventually([&] { return seat.saved_sign_ins(service.url()).size() == 1; }));
    EXPECT_EQ(seat.saved_sign_ins(service.url()).front().did, kSecondDid);
    program.shot("signed-out-of-one");
}

TEST_F(EndToEnd, QuittingWithTheKeysEndsCleanlyAndKeepsSettingsAndSignIns) {
    const std::set<pid_t> helpers = seat.children();
    Program program(seat, service.url());
    ASSERT_EQ(program.start(), "");
    ASSERT_EQ(sign_in(program), "");
    ASSERT_TRUE(eventually([&] { return service.count("ai.velmora.thread.list 200") > 0; }));
    // Opening Juniper's thread is remembered in the settings.
    ASSERT_TRUE(program.keys("ctrl+2"));
    std::string settings;
    ASSERT_TRUE(eventually([&] {
        settings = seat.settings();
        return settings.find("3kzjunip0001") != std::string::npos;
    })) << "nothing was remembered: "
        << settings;
    ASSERT_TRUE(eventually([&] { return seat.saved_sign_ins(service.url()).size() == 1; }));

    ASSERT_TRUE(program.keys("ctrl+q"));
    EXPECT_EQ(program.wait(kPatience), 0) << program.errors();
    EXPECT_EQ(seat.settings(), settings) << "quitting changed the settings";
    const auto saved = seat.saved_sign_ins(service.url());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().did, kDid);
    httplib::Client client(service.url());
    auto session = client.Get("/xrpc/ai.velmora.session.get",
                              httplib::Headers{{"Authorization", "Bearer " + saved.front().token}});
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 200) << "the kept sign-in no longer works";

    // Nothing it started outlives it.
    std::set<pid_t> left;
    eventually(
        [&] {
            left.clear();
            for (const pid_t pid : seat.children())
                if (!helpers.count(pid)) left.insert(pid);
            return left.empty();
        },
        10s);
    EXPECT_TRUE(left.empty()) << left.size() << " processes left running, the first "
                              << (left.empty() ? 0 : *left.begin());
}

}  // namespace
}  // namespace e2e
