/*
 * Tests the program's start in a headless app: the zoom setting, the theme, the main window, the
 * icons and the routing of notification responses. The fixture supplies a temporary home folder, a
 * controlled environment and an in-memory keychain. Tests call startup::prepare before they open
 * the main window, then let queued work finish with run_until_parked before they look at the
 * result. The notification test replaces the fixture's service address with that of a local
 * service.
 */
#include "main/startup.h"

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/accounts.h"
#include "desktop/desktop.h"
#include "main/assets.h"
#include "main/velmora.h"
#include "platform/keychain/keychain.h"
#include "preferences/preferences.h"
#include "service.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "theme/theme.h"
#include "ui/assets.h"
#include "ui/test_app_context.h"
#include "zoom/zoom.h"

namespace {

class StartUp : public ::testing::Test {
protected:
    StartUp() {
        // Settings from the shell that runs the tests must not reach them. The loopback address
        // keeps requests on this machine.
        env.set("HOME", home.path().string())
            .unset("XDG_CONFIG_HOME")
            .unset("VELMORA_THEME")
            .unset("VELMORA_API_KEY")
            .set("VELMORA_URL", "http://127.0.0.1:9");
        zoom::LEVEL = 1.0f;
    }
    ~StartUp() override { zoom::LEVEL = 1.0f; }

    void settings(const std::string& text) {
        // The path comes from the program's own lookup, so it depends on the HOME set in the
        // constructor.
        const auto file = *preferences::file();
        std::filesystem::create_directories(file.parent_path());
        // The text is written as it stands, valid JSON or not. The temporary stream closes at the
        // end of the statement, so the content can be read as soon as this returns.
        std::ofstream(file) << text;
    }

    // Members are destroyed in reverse order, so env goes before the folder that its HOME names.
    testing_support::TempDir home;
    testing_support::ScopedEnv env;
    std::shared_ptr<platform::MemoryKeychain> keychain =
        std::make_shared<platform::MemoryKeychain>();
};

}  // namespace

TEST_F(StartUp, ReadsTheZoomLevelAndNeverWritesIt) {
    struct Case {
        const char* file;  // nullptr: no settings file
        float level;
    };
    // A number above the range is limited to 2.0. A number too large for a float, a string, a
    // missing key, broken JSON and a missing file all give 1.0.
    const Case cases[] = {
        {R"({"zoom": 1.5})", 1.5f},
        {R"({"zoom": 3})", 2.0f},
        {R"({"zoom": 1e39})", 1.0f},
        {R"({"zoom": "1.5"})", 1.0f},
        {R"({"theme": 1})", 1.0f},
        {"not json", 1.0f},
        {nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        // Starts from an empty folder, so that the last row really has no settings file.
        std::filesystem::remove_all(home.path());
        std::filesystem::create_directories(home.path());
        if (c.file) settings(c.file);
        // The level is global: without this, the 1.5 of the first row could pass for a result of a
        // later one.
        zoom::LEVEL = 1.0f;
        ui::TestAppContext cx;
        startup::prepare(cx);
        EXPECT_EQ(zoom::LEVEL, c.level) << (c.file ? c.file : "no file");
        if (c.file) {
            std::ifstream in(*preferences::file());
            // Compared byte for byte, so a zoom of 3 must stay 3 in the file although the level in
            // use is 2.0.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(*preferences::file()));
        }
    }
}

TEST_F(StartUp, TheThemeFollowsTheAppearanceUnlessTheEnvironmentForcesOne) {
    ui::TestAppContext cx;
    startup::prepare(cx);
    EXPECT_EQ(cx.global<Theme>(), Theme::light());  // a headless app looks light
    ui::WindowResult opened = startup::open_main_window(cx, keychain);
    ASSERT_TRUE(opened);
    cx.run_until_parked();
    // The open window has to pass the change on to the global theme; prepare is not called again.
    opened.window->set_appearance(ui::Appearance::Dark);
    EXPECT_EQ(cx.global<Theme>(), Theme::dark());
    opened.window->set_appearance(ui::Appearance::VibrantLight);
    EXPECT_EQ(cx.global<Theme>(), Theme::light());

    // Set while the window is open. Both appearances that follow are light, so a dark theme can
    // come only from the variable.
    env.set("VELMORA_THEME", "dark");
    opened.window->set_appearance(ui::Appearance::Light);
    opened.window->set_appearance(ui::Appearance::VibrantLight);
    EXPECT_EQ(cx.global<Theme>(), Theme::dark());
    // A second app shows that the variable also counts at the start, before a window exists.
    ui::TestAppContext forced;
    startup::prepare(forced);
    EXPECT_EQ(forced.global<Theme>(), Theme::dark());
}

TEST_F(StartUp, TheMainWindowShowsTheRootViewAndClosingItQuits) {
    ui::TestAppContext cx;
    // Begins with the opposite setting, so that quitting at the end has to come from the program's
    // own start-up calls.
    cx.set_quit_when_last_window_closes(false);
    startup::configure(cx);
    startup::prepare(cx);
    const ui::WindowOptions options = startup::main_window();
    EXPECT_EQ(options.size, (ui::Size{1100, 760}));
    EXPECT_EQ(options.min_size, (ui::Size{580, 480}));
    EXPECT_EQ(options.title, "Velmora");
    EXPECT_TRUE(options.centered);
    ui::WindowResult opened = startup::open_main_window(cx, keychain);
    ASSERT_TRUE(opened);
    cx.run_until_parked();
    auto root = opened.window->root<Desktop>();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->read(cx).url, "http://127.0.0.1:9");
    EXPECT_TRUE(opened.window->has_id("desktop"));
    EXPECT_FALSE(cx.quitting());
    opened.window->close();
    cx.run_until_parked();
    EXPECT_TRUE(cx.quitting());
}

TEST_F(StartUp, TheProgramsIconsAreItsOnlyNamedImages) {
    // The source is set without an app context and may remain from an earlier test. Clearing it
    // proves that configure installs one.
    ui::set_asset_source(nullptr);
    ui::TestAppContext cx;
    startup::configure(cx);
    for (const char* name : {"snail.svg", "copied.svg", "spiral.svg", "inbox.svg"}) {
        const auto loaded = ui::load_asset(name);
        ASSERT_TRUE(loaded) << name;
        EXPECT_EQ(loaded->data(), Assets::load(name)->data()) << name;
    }
    EXPECT_FALSE(ui::load_asset("missing.svg"));
    EXPECT_FALSE(ui::load_asset(""));
}

TEST_F(StartUp, NotificationResponsesReachTheShownPane) {
    devservice::Options options;
    options.key = "dev-key";
    options.log = [](const std::string&) {};
    devservice::Service service(std::move(options));
    std::string error;
    ASSERT_TRUE(service.start(0, &error)) << error;
    // Must come before the window opens, so that the pane and the client below talk to the same
    // service.
    env.set("VELMORA_URL", service.base_url());
    const api::Login login{service.base_url(), "did:plc:dev7x2kq4m5n6p7r8s9t0v1w", "dev-key",
                           "dev.velmora.test", ""};
    // Selecting the login beforehand, in the keychain the window will use, lets the pane come up
    // signed in.
    ASSERT_TRUE(accounts::Accounts::load(service.base_url(), keychain).select(login));
    std::optional<api::Client> client(login);
    // Asks the service directly rather than the pane, so an answer is checked on both sides. A
    // failed request fails the test itself, so its 0 cannot pass for an empty list.
    const auto waiting = [&] {
        auto listed = client->approvals("atlas");
        EXPECT_TRUE(listed);
        return listed ? listed->size() : 0u;
    };
    ASSERT_EQ(waiting(), 1u);
    {
        // The block ends the app before the client and the service are shut down.
        ui::TestAppContext cx;
        startup::prepare(cx);
        ui::WindowResult opened = startup::open_main_window(cx, keychain);
        ASSERT_TRUE(opened);
        cx.run_until_parked();
        auto root = opened.window->root<Desktop>();
        ASSERT_TRUE(root);
        const ui::Entity<Velmora> pane = *root->read(cx).current;
        ASSERT_TRUE(pane.read(cx).signed_in);
        ASSERT_EQ(pane.read(cx).inbox.approvals.size(), 1u);
        // Copied, because the list is empty once the approval is answered, while the uri is needed
        // until the end.
        const std::string uri = pane.read(cx).inbox.approvals[0].uri;

        // Another pane's notification (another prefix) is not this pane's to answer.
        cx.deliver_notification_response({"0b3f7c52-94d5-4e0e-8f43-0dc7d6b1a1e2:" + uri, "deny"});
        cx.run_until_parked();
        EXPECT_EQ(waiting(), 1u);
        EXPECT_EQ(pane.read(cx).inbox.approvals.size(), 1u);

        // The id is the pane's prefix followed by the approval's uri; the prefix is what tells the
        // panes apart.
        cx.deliver_notification_response({pane.read(cx).inbox.prefix + uri, "deny"});
        cx.run_until_parked();
        EXPECT_EQ(waiting(), 0u);
        EXPECT_TRUE(pane.read(cx).inbox.approvals.empty());

        // With the main window gone a response is dropped.
        opened.window->close();
        cx.run_until_parked();
        // No result is compared here: the point is that a response without a window to receive it
        // does no harm.
        cx.deliver_notification_response({pane.read(cx).inbox.prefix + uri, std::nullopt});
        cx.run_until_parked();
    }
    client.reset();  // no idle connection keeps the service waiting
    service.stop();
}
