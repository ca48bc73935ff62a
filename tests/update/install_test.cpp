/*
 * Runs the updater's exchange of an installed bundle against real folders in a temporary home. The
 * fixture puts a 0.0.16 bundle in place, and its install() locates that bundle anew and hands the
 * updater a ZIP built in memory, so a test may change the bundle or caches path before installing.
 * A success must keep the old bundle in a work folder, while a failure must leave the installed
 * executable as it was. The last test checks which executable paths count as an installed bundle.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "bundle.h"
#include "platform/files/exchange.h"
#include "releases/target.h"
#include "support/temp_dir.h"
#include "updater/updater.h"

using namespace update_test;
namespace fs = std::filesystem;

namespace {

// An installed copy at 0.0.16 in the install folder of a temporary home, and a caches folder.
class Install : public ::testing::Test {
protected:
    Install() {
        bundle = home.path() / ".local/opt/Velmora Desktop.app";
        install_bundle(bundle, "0.0.16", "old");
        caches = home.path() / ".cache/VelmoraDesktop";
    }

    // Locates afresh on each call, so the result describes the executable now on disk. EXPECT does
    // not stop the test, hence the empty Installed after a failed lookup.
    updater::Installed installed() {
        auto found = updater::locate(bundle / updater::EXEC, home.path());
        EXPECT_TRUE(found) << found.error();
        return found ? *found : updater::Installed{};
    }

    api::Result<fs::path> install(const std::string& archive) {
        return installed().install(caches, archive, "0.0.16", "0.0.17");
    }

    // A caches folder that does not exist ends the loop through the error code and gives an empty
    // list, the same answer as a folder without entries.
    std::vector<fs::path> work_folders() {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(caches, error), end; !error && it != end;
             it.increment(error))
            found.push_back(it->path());
        return found;
    }

    testing_support::TempDir home;
    fs::path bundle, caches;
};

// Takes the entries by value, so the caller's good set stays intact for the next case. A name that
// matches no entry changes nothing and gives no notice.
std::vector<ZipEntry> replaced(std::vector<ZipEntry> entries, const std::string& name,
                               const std::string& bytes, bool link = false) {
    for (ZipEntry& entry : entries)
        if (entry.name == "Velmora.app/" + name) {
            entry.bytes = bytes;
            entry.symbolic_link = link;
        }
    return entries;
}

}  // namespace

TEST_F(Install, ExchangesTheBundlesAndKeepsTheOldOneInTheWorkFolder) {
    // A leftover of an earlier update, which the check on work_folders() below expects a
    // successful install to remove.
    fs::create_directories(caches / "previous-0.0.15-abc123/Velmora Desktop.app");
    const updater::Installed launched = installed();
    const auto kept = install(make_zip(bundle_entries("0.0.17", "new")));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->parent_path(), caches);
    EXPECT_TRUE(kept->filename().string().starts_with("previous-0.0.16-"));
    EXPECT_EQ(kept->filename().string().size(), std::string("previous-0.0.16-").size() + 6);
    EXPECT_EQ(read_file(*kept / "Velmora Desktop.app" / updater::EXEC), executable_bytes("old"));
    EXPECT_EQ(read_file(bundle / updater::EXEC), executable_bytes("new"));
    EXPECT_EQ(fs::status(bundle / updater::EXEC).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(bundle / "Contents/Info.plist").permissions() & fs::perms::all,
              fs::perms(0644));
    // Only the newest old bundle stays.
    EXPECT_EQ(work_folders(), std::vector<fs::path>{*kept});

    // The next run starts the new executable at the new version.
    const auto next = updater::locate(bundle / updater::EXEC, home.path());
    ASSERT_TRUE(next) << next.error();
    EXPECT_NE(next->inode, launched.inode);
    EXPECT_TRUE(updater::validate_bundle(bundle, "0.0.17"));
    EXPECT_FALSE(updater::validate_bundle(bundle, "0.0.16"));
}

TEST_F(Install, AnyBundleNameLeavesTheOldOneUnderTheFixedName) {
    const fs::path short_name = home.path() / ".local/opt/Velmora.app";
    fs::rename(bundle, short_name);
    // The member has to follow the rename, since install() locates through it. The installed name
    // stays Velmora.app, while the old bundle is kept as Velmora Desktop.app.
    bundle = short_name;
    const auto kept = install(make_zip(bundle_entries("0.0.17", "new")));
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(read_file(*kept / "Velmora Desktop.app" / updater::EXEC), executable_bytes("old"));
    EXPECT_EQ(read_file(short_name / updater::EXEC), executable_bytes("new"));
}

TEST_F(Install, EveryFailureLeavesTheInstalledBundleAndNoWorkFolder) {
    const std::vector<ZipEntry> good = bundle_entries("0.0.17", "new");
    std::vector<ZipEntry> many = good, most = good;
    // The loops count the good entries too, so the totals are exactly 49 and 48, one past the
    // entry limit and right at it.
    while (many.size() < 49)
        many.push_back({"Velmora.app/extra-" + std::to_string(many.size()), "x"});
    while (most.size() < 48)
        most.push_back({"Velmora.app/extra-" + std::to_string(most.size()), "x"});
    std::vector<ZipEntry> without_icon;
    for (const ZipEntry& entry : good)
        if (!entry.name.ends_with(".icns")) without_icon.push_back(entry);
    const std::string exec = "Contents/MacOS/velmora-desktop", plist = "Contents/Info.plist";
    struct Case {
        const char* name;
        std::string archive;
        std::string failure;
        std::function<void()> before = [] {};
    };
    // Declared outside the table so that the lock taken in a hook is still held when that case
    // installs. The cases after it reset it, or they could fail on the lock instead of their own
    // rule.
    std::optional<platform::files::FolderLock> held;
    // The last three rows use acceptable archives and spoil the surroundings instead. Their order
    // matters, because nothing undoes what a hook does. The symbolic link holds seven bytes, so
    // its kind and not an empty size must draw the refusal.
    const std::vector<Case> cases = {
        {"not a ZIP archive", "PK but not really", "Not a zip archive"},
        {"49 entries", make_zip(many), "Condition failed: at most 48 archive entries (49 vs 48)"},
        {"a missing entry", make_zip(without_icon), "No such file"},
        {"a symbolic link", make_zip(replaced(good, exec, "/bin/sh", true)),
         "Condition failed: archive entry " + exec + " is a file of 1 byte to its limit"},
        {"an empty executable", make_zip(replaced(good, exec, "")),
         "Condition failed: archive entry " + exec + " is a file of 1 byte to its limit"},
        {"an oversized entry", make_zip(replaced(good, plist, std::string(65537, ' '))),
         "Condition failed: archive entry " + plist + " is a file of 1 byte to its limit"},
        {"the wrong magic", make_zip(replaced(good, exec, "#!/bin/sh\necho the new version\n")),
         std::string(releases::target().wrong_executable)},
        {"a missing plist key",
         make_zip(replaced(good, plist, info_plist("0.0.17", "CFBundleShortVersionString"))),
         "unexpected CFBundleShortVersionString"},
        {"a short version apart from the version",
         make_zip(replaced(good, plist, info_plist("0.0.17", "", "0.0.18"))),
         "unexpected CFBundleShortVersionString"},
        {"another version", make_zip(bundle_entries("0.0.18", "new")),
         "unexpected CFBundleVersion"},
        {"a plist that is none", make_zip(replaced(good, plist, "<plist")),
         "unexpected CFBundleIdentifier"},
        {"a held lock", make_zip(most), "Resource temporarily unavailable",
         [&] {
             std::string error;
             held = platform::files::FolderLock::try_take(bundle, error);
             ASSERT_TRUE(held) << error;
         }},
        {"an installed bundle of another version", make_zip(good), "unexpected CFBundleVersion",
         [&] {
             held.reset();
             // The temporary stream closes at the end of the statement, before install reads the
             // file. The 0.0.15 stays for the next case, whose expected text puts the changed
             // identity ahead of the wrong version.
             std::ofstream(bundle / "Contents/Info.plist") << info_plist("0.0.15");
         }},
        {"a changed identity", make_zip(good), "installed app changed since launch",
         [&] {
             held.reset();
             // A copy put over the installed one while the program runs.
             const std::string bytes = read_file(bundle / updater::EXEC);
             // The copy has the same bytes but its own inode, so comparing content would miss the
             // swap, and the check below for unchanged bytes still holds.
             std::ofstream(bundle / "Contents/copy", std::ios::binary) << bytes;
             fs::rename(bundle / "Contents/copy", bundle / updater::EXEC);
         }},
    };
    // Located once, before any hook runs. The fixture's install() would locate again and take the
    // swapped copy for the launched executable.
    const updater::Installed launched = installed();
    const std::string before = read_file(bundle / updater::EXEC);
    for (const auto& c : cases) {
        c.before();
        const auto kept = launched.install(caches, c.archive, "0.0.16", "0.0.17");
        ASSERT_FALSE(kept) << c.name;
        EXPECT_TRUE(kept.error().full_text().starts_with(c.failure))
            << c.name << ": " << kept.error().full_text();
        EXPECT_EQ(read_file(bundle / updater::EXEC), before) << c.name;
        EXPECT_TRUE(work_folders().empty()) << c.name;
    }
}

TEST_F(Install, AWorkFolderOnAnotherFilesystemIsNoExchange) {
    testing_support::TempDir elsewhere;
    const fs::path shm = "/dev/shm";
    if (!fs::exists(shm) || fs::status(shm).type() != fs::file_type::directory)
        GTEST_SKIP() << "no second filesystem";
    const fs::path other = shm / ("velmora-test-" + home.path().filename().string());
    // A rename cannot cross filesystems, so this test needs the temporary home to lie on a
    // different one from /dev/shm.
    caches = other / "VelmoraDesktop";
    const auto kept = install(make_zip(bundle_entries("0.0.17", "new")));
    // Removed before the assertions, because a failed ASSERT leaves the test at once and this
    // folder lies outside the temporary home.
    fs::remove_all(other);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().text(), std::error_code(EXDEV, std::generic_category()).message());
    EXPECT_EQ(read_file(bundle / updater::EXEC), executable_bytes("old"));
}

TEST(Locate, OnlyAnInstalledBundleOfOursUpdates) {
    testing_support::TempDir home;
    const fs::path opt = home.path() / ".local/opt";
    install_bundle(opt / "Velmora Desktop.app", "0.0.16", "a");
    install_bundle(opt / "Velmora.app", "0.0.16", "a");
    install_bundle(opt / "Velmora Beta.app", "0.0.16", "a");
    install_bundle(home.path() / "Downloads/Velmora Desktop.app", "0.0.16", "a");
    fs::create_directories(opt / "Linked.app/Contents/MacOS");
    fs::create_symlink(opt / "Velmora.app" / updater::EXEC, opt / "Linked.app" / updater::EXEC);
    std::ofstream(opt / "Velmora.app/Contents/MacOS/other", std::ios::binary) << "x";
    struct Case {
        fs::path executable;
        bool updates;
    };
    // Only Velmora Desktop.app and Velmora.app directly inside .local/opt are expected to pass.
    // The path /velmora-desktop has too few parents to name a bundle.
    const Case cases[] = {
        {opt / "Velmora Desktop.app" / updater::EXEC, true},
        {opt / "Velmora.app" / updater::EXEC, true},
        {opt / "Velmora Beta.app" / updater::EXEC, false},
        {home.path() / "Downloads/Velmora Desktop.app" / updater::EXEC, false},
        {opt / "Velmora.app/Contents/MacOS/other", false},
        {opt / "Linked.app" / updater::EXEC, false},
        {"/velmora-desktop", false},
        {"/opt/Velmora Desktop.app/Contents/MacOS/velmora-desktop", false},  // not there
    };
    for (const auto& c : cases) {
        const auto found = updater::locate(c.executable, home.path());
        EXPECT_EQ(bool(found), c.updates) << c.executable;
        if (found) {
            EXPECT_EQ(found->path, c.executable.parent_path().parent_path().parent_path());
        }
    }
    // locate() could refuse Linked.app for its folder name alone, so identity() is asked directly:
    // the link leads to a good executable and must still be refused.
    EXPECT_EQ(updater::identity(opt / "Linked.app" / updater::EXEC).error().text(),
              "not our executable");
}
