/*
 * Exercises the settings file through the preferences functions and compares its exact bytes
 * afterwards. The fixture points HOME at a temporary folder, and the tests either write through
 * set and set_for or plant bytes with put() to stand for damaged or interrupted files. Failures
 * surface as a single line on standard error, which the tests capture. The last test has many
 * threads write at once.
 */
#include "preferences/preferences.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using preferences::Json;
using std::filesystem::path;

// A read error is dropped here, so tests that must tell a missing file from an empty one ask the
// file system instead.
std::string contents_of(const path& file) {
    std::string bytes;
    platform::files::read_file(file, bytes);
    return bytes;
}

// An output stream doesn't create folders, so they are made first. The temporary stream closes at
// the end of its statement, which puts the bytes in the file before the code under test reads it.
void put(const path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A home folder of our own for each test.
class Preferences : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME takes precedence over HOME when the path is chosen, so a value from the
    // caller's environment has to be cleared.
    Preferences() {
        env_.set("HOME", home_.path().string()).unset("XDG_CONFIG_HOME");
        file_ = home_.path() / ".config" / "Velmora" / "desktop.json";
    }

    testing_support::TempDir home_;
    testing_support::ScopedEnv env_;
    path file_;
};

TEST_F(Preferences, TheFileLivesInTheApplicationSupportFolder) {
    EXPECT_EQ(preferences::file(), file_);
    testing_support::ScopedEnv xdg;
    xdg.set("XDG_CONFIG_HOME", (home_.path() / "conf").string());
    EXPECT_EQ(preferences::file(), home_.path() / "conf" / "Velmora" / "desktop.json");
}

TEST_F(Preferences, WithoutAHomeNothingIsReadOrWrittenOrPrinted) {
    // The word "unset" is a marker for removing the variable; the other pass sets it to an empty
    // string. Both must count as having no home.
    for (const char* home : {"unset", ""}) {
        testing_support::ScopedEnv env;
        std::string(home) == "unset" ? env.unset("HOME") : env.set("HOME", home);
        EXPECT_EQ(preferences::file(), std::nullopt) << home;
        testing::internal::CaptureStderr();
        preferences::set("zoom", 1.5);
        preferences::set_for("messenger", "did:plc:a", true);
        // With no path to save to, the change is dropped silently, unlike a failed save to a known
        // path, which prints a line.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << home;
        EXPECT_EQ(preferences::get("zoom"), std::nullopt) << home;
    }
    EXPECT_FALSE(std::filesystem::exists(home_.path() / ".config"));
}

TEST_F(Preferences, WritesPrettyTextInMemberOrderWithoutAFinalNewline) {
    EXPECT_EQ(preferences::get("zoom"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file_)) << "a read creates nothing";

    preferences::set("zoom", 1.25);
    EXPECT_EQ(contents_of(file_), "{\n  \"zoom\": 1.25\n}");

    preferences::set("railLabels", true);
    preferences::set_for("launch", "did:plc:a", Json{{"agent", "ag"}, {"thread", "3k"}});
    preferences::set("zoom", 2.0);  // replaced in its place
    // Null is stored as a value and doesn't remove the member. "did:plc:a" also keeps its place
    // ahead of "did:plc:b" although it is set to null later.
    preferences::set_for("launch", "did:plc:b", nullptr);
    preferences::set_for("launch", "did:plc:a", nullptr);
    EXPECT_EQ(contents_of(file_),
              "{\n"
              "  \"zoom\": 2.0,\n"
              "  \"railLabels\": true,\n"
              "  \"launch\": {\n"
              "    \"did:plc:a\": null,\n"
              "    \"did:plc:b\": null\n"
              "  }\n"
              "}");
    EXPECT_EQ(preferences::get("railLabels"), Json(true));
    // The temporary file used for saving must not remain after a successful write.
    EXPECT_FALSE(std::filesystem::exists(file_.parent_path() / "desktop.json.tmp"));
}

TEST_F(Preferences, UnknownMembersAndTheirOrderSurviveEveryWrite) {
    // Space around the object is accepted on reading and gone after the next write. The nested "b"
    // before "a" shows that members aren't sorted.
    put(file_, "  {\"later\": [1, {\"b\": 2, \"a\": 1}], \"zoom\": 1, \"messenger\": 7}\r\n\t");
    preferences::set("zoom", 0.5);
    preferences::set_for("messenger", "did:plc:a", true);  // a number becomes an object
    preferences::set("agent", "x");
    EXPECT_EQ(contents_of(file_),
              "{\n"
              "  \"later\": [\n"
              "    1,\n"
              "    {\n"
              "      \"b\": 2,\n"
              "      \"a\": 1\n"
              "    }\n"
              "  ],\n"
              "  \"zoom\": 0.5,\n"
              "  \"messenger\": {\n"
              "    \"did:plc:a\": true\n"
              "  },\n"
              "  \"agent\": \"x\"\n"
              "}");
}

TEST_F(Preferences, ADamagedFileReadsAsNothingAndIsNeverOverwritten) {
    // Some of these are valid JSON but not an object; the others are cut short, empty, or have
    // something before or after the object. Even when a good "zoom" comes first, as in the case
    // ending in x, the whole file is refused.
    const std::string damaged[] = {"{\"zoom\": 1.5", "[1, 2]",          "\"zoom\"",      "",
                                   "{} {}",          "{\"zoom\": 1} x", "// comment\n{}"};
    for (const auto& bytes : damaged) {
        put(file_, bytes);
        EXPECT_EQ(preferences::get("zoom"), std::nullopt) << bytes;
        EXPECT_FALSE(preferences::read(file_).ok()) << bytes;

        testing::internal::CaptureStderr();
        preferences::set("zoom", 1.0);
        const std::string line = testing::internal::GetCapturedStderr();
        const std::string start = "velmora: couldn't save zoom to " + file_.string() + ": ";
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
        // The extra one is the final newline, so a longer line means there is at least one
        // character of reason.
        EXPECT_GT(line.size(), start.size() + 1) << "the reader's error follows";
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ(contents_of(file_), bytes) << "untouched";
    }
    // set_for must refuse a damaged file as set does, here with the exact message for a list at
    // the top level.
    put(file_, "[1]");
    testing::internal::CaptureStderr();
    preferences::set_for("messenger", "did:plc:a", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora: couldn't save messenger to " + file_.string() +
                  ": invalid type: sequence, expected a map\n")
        << "the top-level key is named, not the inner name";
}

TEST_F(Preferences, AWriteKilledBeforeItsRenameLeavesTheOldFile) {
    preferences::set("zoom", 1.5);
    const std::string before = contents_of(file_);
    // What a writer stopped between its write and its rename leaves behind.
    put(file_.parent_path() / "desktop.json.tmp", "{\n  \"zoom\": 9");
    // Readers open the real file, so the half-written temporary beside it has no effect.
    EXPECT_EQ(preferences::get("zoom"), Json(1.5));
    EXPECT_EQ(contents_of(file_), before);

    preferences::set("railLabels", false);  // the stale temporary is simply replaced
    EXPECT_EQ(contents_of(file_), "{\n  \"zoom\": 1.5,\n  \"railLabels\": false\n}");
    EXPECT_FALSE(std::filesystem::exists(file_.parent_path() / "desktop.json.tmp"));
}

TEST_F(Preferences, AFolderThatCannotBeMadeIsReportedWithTheSystemMessage) {
    // A file where the settings folder should be: the folder cannot be created.
    put(home_.path() / ".config" / "Velmora", "not a folder");
    testing::internal::CaptureStderr();
    preferences::set("zoom", 1.1);
    const std::string line = testing::internal::GetCapturedStderr();
    const std::string start = "velmora: couldn't save zoom to " + file_.string() + ": ";
    // Must stop the test on failure: the substr below throws if the line is shorter than the
    // prefix.
    ASSERT_EQ(line.rfind(start, 0), 0u) << line;
    const std::string message = line.substr(start.size(), line.size() - start.size() - 1);
    // Either message is accepted, since the error depends on which file system step meets the
    // obstacle first.
    const std::string expected[] = {std::make_error_code(std::errc::file_exists).message(),
                                    std::make_error_code(std::errc::not_a_directory).message()};
    EXPECT_TRUE(message == expected[0] || message == expected[1]) << message;
    EXPECT_EQ(contents_of(home_.path() / ".config" / "Velmora"), "not a folder");
}

// Eight threads make twelve changes each, 96 in all, to one file. A save rewrites the whole file,
// so two overlapping saves that had both read the old contents would lose one of the changes.
TEST_F(Preferences, ConcurrentWritersKeepEveryChange) {
    constexpr int kThreads = 8, kEach = 12;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // thread runs.
        writers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                // Odd turns add a top-level key and even ones add to a shared object. Thread 3
                // writes "key-3-5" as 5 on turn 5, and "3-4" inside messengerRead as 3 on turn 4.
                if (i % 2) {
                    preferences::set("key-" + name, i);
                } else {
                    preferences::set_for("messengerRead", name, t);
                }
            }
        });
    }
    for (auto& w : writers) w.join();
    const auto contents = preferences::read(file_);
    ASSERT_TRUE(contents.ok()) << *contents.failure;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = std::to_string(t) + "-" + std::to_string(i);
            if (i % 2) {
                // The fallback of -1 equals no written value, so a lost key fails the comparison.
                EXPECT_EQ(contents.object.value("key-" + name, -1), i) << name;
            } else {
                EXPECT_EQ(contents.object["messengerRead"].value(name, -1), t) << name;
            }
        }
    }
}

}  // namespace
