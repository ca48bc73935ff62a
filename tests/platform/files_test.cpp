/*
 * Checks where the user's folders are looked for and how a file is replaced as a whole. The folder
 * test sets three environment variables for each row and compares the paths derived from them. The
 * write tests work in a temporary folder and read the target back after both successful and failed
 * writes. The file functions return an error code that is false on success, which is why success
 * is asserted with ASSERT_FALSE.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/files/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace files = platform::files;
using std::filesystem::path;

TEST(Files, FoldersFollowHomeAndTheXdgVariables) {
    struct Case {
        const char* home;  // nullptr: unset
        const char* config;
        const char* cache;
        std::optional<path> home_folder, support, caches;
    };
    // An XDG value counts only when it is an absolute path: empty and relative ones fall back to
    // the folder under home. An absolute one works even without a home, as in the last row, where
    // the cache folder has nothing to fall back to and stays empty.
    const Case cases[] = {
        {"/h", nullptr, nullptr, path("/h"), path("/h/.config"), path("/h/.cache")},
        {"/h", "/x/conf", "/x/cache", path("/h"), path("/x/conf"), path("/x/cache")},
        {"/h", "", "", path("/h"), path("/h/.config"), path("/h/.cache")},
        {"/h", "relative", "rel", path("/h"), path("/h/.config"), path("/h/.cache")},
        {nullptr, nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt},
        {"", nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt},
        {"", "/x/conf", nullptr, std::nullopt, path("/x/conf"), std::nullopt},
    };
    for (const auto& c : cases) {
        testing_support::ScopedEnv env;
        // Each variable is either set or removed in every row. Leaving one alone would let the
        // value of the machine running the test decide the result.
        c.home ? env.set("HOME", c.home) : env.unset("HOME");
        c.config ? env.set("XDG_CONFIG_HOME", c.config) : env.unset("XDG_CONFIG_HOME");
        c.cache ? env.set("XDG_CACHE_HOME", c.cache) : env.unset("XDG_CACHE_HOME");
        const std::string name = std::string(c.home ? c.home : "(unset)") + " " +
                                 (c.config ? c.config : "-") + " " + (c.cache ? c.cache : "-");
        EXPECT_EQ(files::home(), c.home_folder) << name;
        EXPECT_EQ(files::application_support(), c.support) << name;
        EXPECT_EQ(files::caches(), c.caches) << name;
    }
}

TEST(Files, AtomicWriteReplacesTheWholeFileThroughTheTemporary) {
    testing_support::TempDir dir;
    const path target = dir.path() / "desktop.json";
    const path temp = dir.path() / "desktop.json.tmp";

    std::string bytes;
    EXPECT_EQ(files::read_file(target, bytes), std::errc::no_such_file_or_directory);

    // The first content is longer than the second, so a write that didn't truncate would leave its
    // tail behind and show up in the comparison below.
    ASSERT_FALSE(files::write_atomically(target, "first, longer content", temp));
    // The length is given because the literal holds a zero byte: built from the pointer alone, the
    // string would end after "sec".
    ASSERT_FALSE(files::write_atomically(target, std::string("sec\0nd", 6), temp));
    ASSERT_FALSE(files::read_file(target, bytes));
    EXPECT_EQ(bytes, std::string("sec\0nd", 6)) << "truncated, binary-safe";
    EXPECT_FALSE(std::filesystem::exists(temp)) << "the temporary became the file";

    ASSERT_FALSE(files::write_atomically(target, "default temp name"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "desktop.json.tmp"));
    ASSERT_FALSE(files::read_file(target, bytes));
    EXPECT_EQ(bytes, "default temp name");
}

TEST(Files, AFailedAtomicWriteLeavesTheOldFile) {
    testing_support::TempDir dir;
    const path target = dir.path() / "kept";
    ASSERT_FALSE(files::write_atomically(target, "old"));

    // The temporary cannot be made in a folder that is not there.
    auto error = files::write_atomically(target, "new", dir.path() / "missing" / "kept.tmp");
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    // The rename cannot replace a folder that holds something.
    std::filesystem::create_directories(dir.path() / "folder" / "inside");
    // Here the temporary is written and only the last step, the rename, fails, unlike the case
    // above, which fails before any byte is written. That is why a temporary remains here.
    error = files::write_atomically(dir.path() / "folder", "new", dir.path() / "folder.tmp");
    EXPECT_TRUE(error) << "a file cannot replace a folder";
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "folder.tmp")) << "left for the next write";

    // Neither failure may have touched what was there before: the file keeps its old bytes and the
    // folder its content.
    std::string bytes;
    ASSERT_FALSE(files::read_file(target, bytes));
    EXPECT_EQ(bytes, "old");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder" / "inside"));
}

}  // namespace
