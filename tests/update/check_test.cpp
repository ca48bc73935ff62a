/*
 * Runs the updater through the main view against a local release service, with an installed copy
 * in a temporary home. A test usually publishes a release, perhaps writes the opt-in file, and
 * then opens the window; the first check runs during that opening, so both must come before it.
 * Results are read from the Updates global and from the offer shown by the root view. With
 * automatic updates on, the checked archive waits in the global and is installed when the app
 * quits.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "accounts/accounts.h"
#include "bundle.h"
#include "chain.h"
#include "desktop/desktop.h"
#include "main/velmora.h"
#include "platform/keychain/keychain.h"
#include "releases/settings.h"
#include "releases/target.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "theme/theme.h"
#include "ui/test_app_context.h"
#include "updater/updater.h"

using namespace update_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The main window's root view on the production address of the test build, whose release
// server is up, with an installed copy in a temporary home.
class Updater : public ::testing::Test {
public:
    // HOME points into the temporary folder, and the XDG variables are unset because they would
    // otherwise lead configuration and cache elsewhere.
    Updater() {
        env.set("HOME", home.path().string())
            .unset("XDG_CONFIG_HOME")
            .unset("XDG_CACHE_HOME")
            .unset("VELMORA_API_KEY")
            .unset("VELMORA_AGENT")
            .set("VELMORA_URL", std::string(releases::PRODUCTION));
        cx.set_global(Theme::light());
        bundle = home.path() / ".local/opt/Velmora Desktop.app";
        // The installed copy is at 0.0.16 and the archive at 0.0.17, so the default release is one
        // step newer. The markers "old" and "new" show which executable is on disk.
        install_bundle(bundle, "0.0.16", "old");
        archive = make_zip(bundle_entries("0.0.17", "new"));
    }
    ~Updater() override {
        // Lets running work finish while the window and the root view still exist.
        cx.run_until_parked();
        if (window && !cx.quitting()) window->close();  // a quit closed it already
        cx.run_until_parked();
        // Lets go of the view while the app context that owns its state is still alive.
        root.reset();
    }

    // The archive always holds the 0.0.17 bundle; only the release around it takes the given
    // version. Publishing again replaces the earlier release.
    void publish(const std::string& version = "0.0.17") {
        Release(version, archive).publish(server.url());
    }
    // Writes the text exactly as given, since a missing or extra newline changes its meaning.
    void opt_in(const std::string& content) {
        fs::create_directories(updater::opt_in_file(home.path()).parent_path());
        std::ofstream(updater::opt_in_file(home.path()), std::ios::binary) << content;
    }
    // Opens the main window, then starts the updater as an installed copy would.
    void open_installed() {
        window = &cx.open_window({1100, 760}, [&](ui::Window& w, ui::App& app) {
            return app.new_entity<Desktop>(
                [&](ui::Context<Desktop>& c) { return Desktop::create(w, c, keychain); });
        });
        root = window->root<Desktop>();
        // start_at is told which executable counts as the running program, which makes the
        // temporary bundle pass for the installation.
        root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
            updater::start_at(d, dcx, bundle / updater::EXEC);
        });
        // When this returns, the first check is over, along with any download it led to.
        cx.run_until_parked();
    }
    // A saved sign-in on the production address, which the root view connects.
    void sign_in() {
        // Must run before the window opens, since the root view reads saved sign-ins as it is
        // created. It writes to the same keychain object that the view gets.
        accounts::Accounts store =
            accounts::Accounts::load(std::string(releases::PRODUCTION), keychain);
        ASSERT_TRUE(
            store.select({std::string(releases::PRODUCTION), "did:plc:dev7x2kq4m5n6p7r8s9t0v1w",
                          ReleaseServer::kKey, "dev.velmora.test", ""}));
    }
    // Sets the flag rather than flipping it, so the menu is shown afterwards whether or not it was
    // open.
    void open_account_menu() {
        desktop().current->update(cx, [](Velmora& p, ui::Context<Velmora>& pcx) {
            p.account_menu = true;
            pcx.notify();
        });
        cx.run_until_parked();
    }
    // Reads the view's present state at each call. It needs open_installed first, as `root` is
    // empty until then.
    const Desktop& desktop() { return root->read(cx); }
    // Null as long as the updater hasn't started, which is how tests recognise that it stayed off.
    const updater::Updates* updates() { return cx.try_global<updater::Updates>(); }
    // Emits what the menu entry would, but runs no queued work, so a test can look at the state
    // before the new check ends.
    void toggle() {
        desktop().current->update(cx, [](Velmora&, ui::Context<Velmora>& pcx) {
            pcx.emit(AccountAction{AccountAction::ToggleUpdates{}});
        });
    }

    // Members are destroyed in reverse order: the app context goes first, then the environment is
    // restored, the home folder removed, and the server stopped last. Nothing in the app outlives
    // what it talks to.
    ReleaseServer server;
    testing_support::TempDir home;
    testing_support::ScopedEnv env;
    std::shared_ptr<platform::MemoryKeychain> keychain =
        std::make_shared<platform::MemoryKeychain>();
    ui::TestAppContext cx;
    ui::Window* window = nullptr;
    std::optional<ui::Entity<Desktop>> root;
    fs::path bundle;
    std::string archive;
};

}  // namespace

TEST_F(Updater, OffersTheDownloadWithAutomaticUpdatesOff) {
    publish();
    open_installed();
    ASSERT_TRUE(updates());
    // There is no opt-in file in the fresh home, and that counts as off.
    EXPECT_FALSE(updates()->automatic);
    // The generation goes up with each check, so 1 means that only the one made at start has run.
    EXPECT_EQ(updates()->generation, 1u);
    EXPECT_FALSE(updates()->pending);
    EXPECT_EQ(updates()->installed.path, bundle);
    const api::Update offer{"0.0.17", "/desktop/files/" + file_name("0.0.17"), "Update to 0.0.17",
                            std::string(releases::target().download_detail)};
    // The offer is a link for the user to download from; nothing was fetched or set aside.
    EXPECT_EQ(desktop().update, offer);
}

TEST_F(Updater, WithAutomaticUpdatesOnTheVerifiedArchiveWaits) {
    publish();
    opt_in("on\n");
    open_installed();
    ASSERT_TRUE(updates() && updates()->automatic);
    const api::Update offer{"0.0.17", "/docs/desktop#updates", "0.0.17 is ready",
                            "Installs when you quit. Learn more."};
    // The link now leads to an explanation, as there is nothing left for the user to download.
    EXPECT_EQ(desktop().update, offer);
    ASSERT_TRUE(updates()->pending);
    // The whole archive is held in memory, byte for byte as it was served.
    EXPECT_EQ(updates()->pending->archive, archive);
    EXPECT_EQ(updates()->pending->artifact.version, "0.0.17");
}

TEST_F(Updater, OnlyTheExactOptInTextTurnsAutomaticUpdatesOn) {
    // Only "on" with one newline counts; another case, a missing newline or a second one all mean
    // off.
    const std::pair<const char*, bool> cases[] = {
        {"on\n", true}, {"on", false}, {"ON\n", false}, {"off\n", false}, {"on\n\n", false}};
    for (const auto& [content, on] : cases) {
        opt_in(content);
        EXPECT_EQ(updater::opted_in(home.path()), on) << content;
    }
    // A missing file gives the same answer as a refused text.
    fs::remove(updater::opt_in_file(home.path()));
    EXPECT_FALSE(updater::opted_in(home.path()));
}

TEST_F(Updater, StaysOffAwayFromProductionOrOutsideAnInstall) {
    publish();
    // The extra digit makes a different address while the release server is up, so staying off is
    // due to the address and not to a failed check.
    env.set("VELMORA_URL", std::string(releases::PRODUCTION) + "0");
    open_installed();
    EXPECT_FALSE(updates());
    EXPECT_FALSE(desktop().update);
    // From the build folder, as these tests run, the updater stays off too.
    root->update(cx, [&](Desktop& d, ui::Context<Desktop>& dcx) {
        // With the address put right, only the place of the running program is left as a reason to
        // stay off. start uses that real place, unlike start_at.
        d.url = std::string(releases::PRODUCTION);
        updater::start(d, dcx);
    });
    EXPECT_FALSE(updates());
}

TEST_F(Updater, AFailedDownloadIsNoOfferAndOneLine) {
    Release release("0.0.17", archive);
    // Drops the first byte. The description still covers the full archive, so both the size and
    // the digest are wrong.
    release.served = archive.substr(1);
    release.publish(server.url());
    opt_in("on\n");
    // Capturing starts before the window opens, because the check and its message happen inside
    // open_installed.
    testing::internal::CaptureStderr();
    open_installed();
    const std::string printed = testing::internal::GetCapturedStderr();
    // Comparing the entire output also proves that the failure is reported just once.
    EXPECT_EQ(printed, "Desktop update unavailable: wrong Desktop archive\n");
    EXPECT_FALSE(desktop().update);
    EXPECT_FALSE(updates()->pending);
}

TEST_F(Updater, NothingNewerIsNoOfferAndNoLine) {
    // The same version as the installed one, so the check succeeds and finds nothing to offer.
    publish("0.0.16");
    testing::internal::CaptureStderr();
    open_installed();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(desktop().update);
}

TEST_F(Updater, ChecksAgainEverySixHours) {
    publish("0.0.16");
    open_installed();
    EXPECT_EQ(updates()->generation, 1u);
    // One minute short of six hours on the test clock, which moves without real waiting; no check
    // may have started yet.
    cx.advance_clock(5h + 59min);
    cx.run_until_parked();
    EXPECT_EQ(updates()->generation, 1u);
    // Published before the last minute passes, so the second check is the first one that can find
    // it.
    publish("0.0.17");
    cx.advance_clock(1min);
    cx.run_until_parked();
    EXPECT_EQ(updates()->generation, 2u);
    EXPECT_TRUE(desktop().update);
}

TEST_F(Updater, SwitchingSavesTheChoiceAndChecksAgain) {
    publish();
    open_installed();
    ASSERT_EQ(desktop().update->label, "Update to 0.0.17");
    // No queued work runs between the switch and the next three checks, so they see the state the
    // switch itself leaves behind.
    toggle();
    // The offer goes at once and comes back once the download is verified.
    EXPECT_FALSE(desktop().update);
    EXPECT_TRUE(updates()->automatic);
    EXPECT_EQ(read_file(updater::opt_in_file(home.path())), "on\n");
    cx.run_until_parked();
    EXPECT_EQ(desktop().update->label, "0.0.17 is ready");
    EXPECT_TRUE(updates()->pending);

    // Two quick switches: only the second check counts.
    toggle();
    // Off and on again, giving generations 3 and 4. The check of generation 3 is out of date when
    // its answer comes and must not alter the result of generation 4.
    toggle();
    cx.run_until_parked();
    EXPECT_EQ(updates()->generation, 4u);
    EXPECT_TRUE(updates()->automatic);
    EXPECT_EQ(desktop().update->label, "0.0.17 is ready");
    EXPECT_EQ(read_file(updater::opt_in_file(home.path())), "on\n");
    // Lists the folder to show that saving left no temporary file beside the choice.
    std::vector<std::string> left;
    for (const auto& entry :
         fs::directory_iterator(updater::opt_in_file(home.path()).parent_path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"automatic-updates"});
}

TEST_F(Updater, AChoiceThatCannotBeSavedChangesNothing) {
    publish();
    open_installed();
    // A file where the opt-in file's folder should be.
    const fs::path folder = updater::opt_in_file(home.path()).parent_path();
    fs::create_directories(folder.parent_path());
    // A plain file in the folder's place makes saving fail whatever rights the test runs with,
    // which removing write permission would not do for root.
    std::ofstream(folder) << "in the way";
    toggle();
    cx.run_until_parked();
    EXPECT_EQ(desktop().notice, "Couldn’t save your update preference.");
    EXPECT_FALSE(updates()->automatic);
    // Still 1: a choice that wasn't saved starts no new check, and the old offer stays.
    EXPECT_EQ(updates()->generation, 1u);
    EXPECT_EQ(desktop().update->label, "Update to 0.0.17");
}

TEST_F(Updater, QuittingInstallsTheWaitingUpdate) {
    publish();
    opt_in("on\n");
    open_installed();
    ASSERT_TRUE(updates()->pending);
    testing::internal::CaptureStderr();
    // The install runs as part of the quit, so its result can be checked on disk right after.
    cx.quit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(bundle / updater::EXEC), executable_bytes("new"));
    EXPECT_TRUE(updater::validate_bundle(bundle, "0.0.17"));
    // The replaced bundle is kept in the cache folder. One entry means that nothing else, such as
    // an unpacked archive, was left there.
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(updater::cache_folder(home.path())))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept[0] / "Velmora Desktop.app" / updater::EXEC), executable_bytes("old"));
}

TEST_F(Updater, QuittingInstallsNothingOnceTheChoiceChanged) {
    // Two changes touch the opt-in file and two the state in memory. Each alone must stop the
    // install, so the file is read again at quit and the remembered choice is not enough.
    const std::function<void(Updater&)> changes[] = {
        [](Updater& t) { t.opt_in("off\n"); },
        [](Updater& t) { t.opt_in("on"); },
        [](Updater& t) {
            t.cx.update_global<updater::Updates>(
                [](updater::Updates& u, ui::App&) { u.automatic = false; });
        },
        [](Updater& t) {
            t.cx.update_global<updater::Updates>(
                [](updater::Updates& u, ui::App&) { u.pending.reset(); });
        },
    };
    publish();
    opt_in("on\n");
    open_installed();
    ASSERT_TRUE(updates()->pending);
    // Each change alone; the quit hook is run as the quit would run it.
    for (const auto& change : changes) {
        // Copied before the change, since one of the changes throws the waiting archive away.
        updater::Pending waiting = *updates()->pending;
        change(*this);
        testing::internal::CaptureStderr();
        // Called directly because a real quit could happen only once, and four cases are needed.
        updater::install_on_quit(cx);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(read_file(bundle / updater::EXEC), executable_bytes("old"));
        // Puts back the file, the flag and the archive, so the next change is again the only thing
        // in the way.
        opt_in("on\n");
        cx.update_global<updater::Updates>([&](updater::Updates& u, ui::App&) {
            u.automatic = true;
            u.pending = waiting;
        });
    }
    // A waiting archive that no longer matches its release is no install.
    cx.update_global<updater::Updates>(
        [](updater::Updates& u, ui::App&) { u.pending->archive.back() ^= 1; });
    testing::internal::CaptureStderr();
    // Flipping one bit of the last byte kept the archive's size, so the refusal must come from
    // checking its contents again at quit.
    cx.quit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Desktop update skipped: wrong Desktop archive\n");
    EXPECT_EQ(read_file(bundle / updater::EXEC), executable_bytes("old"));
}

TEST_F(Updater, TheAccountMenuSwitchesAutomaticUpdates) {
    publish();
    // Saved before the window opens, so the view comes up signed in and has an account menu.
    sign_in();
    open_installed();
    ASSERT_TRUE(desktop().current->read(cx).signed_in);
    // The dot is there while the menu is still closed, so the user learns of the offer without
    // opening it.
    EXPECT_TRUE(window->has_id("update-dot"));
    open_account_menu();
    EXPECT_TRUE(window->has_text("Turn on automatic updates"));
    // Goes through the real menu entry, unlike toggle(), which emits the action itself.
    cx.click(*window, "automatic-updates");
    cx.run_until_parked();
    EXPECT_TRUE(updates()->automatic);
    EXPECT_EQ(read_file(updater::opt_in_file(home.path())), "on\n");
    EXPECT_EQ(desktop().update->label, "0.0.17 is ready");
    open_account_menu();
    // The label names what a click would do next, so it flips once updates are on.
    EXPECT_TRUE(window->has_text("Turn off automatic updates"));
}
