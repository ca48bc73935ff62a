/*
 * Checks how the bridge validates ids, matches a session inspection against a client listing,
 * finds the command-line tool and runs it. The format and resolve tests work on values in memory.
 * The fixture tests install a shell script as the tool, and the answer files they write reach
 * prepare and select as its output and exit status. What the script noted on disk then shows which
 * commands ran. It has to be installed before the call under test.
 */
#include "kiln/bridge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "fake_kiln.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;
using api::Json;
using kiln_mac::Target;
using namespace kiln_test;

namespace {

// A home folder of its own with the fake tool at the home location of this system's table.
class BridgeTest : public ::testing::Test {
protected:
    BridgeTest() : tool(scratch.path()) {
        env.set("HOME", home.path().string()).unset("XDG_CONFIG_HOME").set("USER", "kilner");
        env.unset("TMPDIR");
    }
    fs::path home_tool() const {
        return *platform::files::application_support() /
               std::string(kiln_mac::companion().home_tool);
    }

    // Keep scratch above tool: members are built in declaration order, and the fake tool's
    // constructor already writes its answer files into scratch.
    testing_support::TempDir home, scratch, elsewhere;
    testing_support::ScopedEnv env;
    FakeTool tool;
    const Target expected{kClient, kSessionId, kWindow, 4242};
};

}  // namespace

TEST(KilnFormats, SessionNamesAndJobIds) {
    struct Case {
        const char* text;
        bool session, job;
    };
    // A session name takes exactly 12 hex digits after its lower-case prefix, a job id exactly 10
    // after "job_", in either case. A trailing space fails, so the whole text has to match.
    const Case cases[] = {
        {"velmora-0123456789ab", true, false},   {"velmora-0123456789AB", true, false},
        {"velmora-0123456789a", false, false},   {"velmora-0123456789ag", false, false},
        {"velmora-0123456789abc", false, false}, {"Velmora-0123456789ab", false, false},
        {"job_00aa11bb22", false, true},         {"job_00AA11BB22", false, true},
        {"job-00aa11bb22", false, false},        {"job_00aa11bb2", false, false},
        {"job_00aa11bb22 ", false, false},       {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiln_mac::is_session_name(c.text), c.session) << c.text;
        EXPECT_EQ(kiln_mac::is_job_id(c.text), c.job) << c.text;
    }
}

TEST(KilnFormats, PrefixedIdsAreLowerCaseHyphenatedUuids) {
    struct Case {
        Json value;
        bool ok;
    };
    // Braced, "urn:uuid:" and unhyphenated spellings are ones a general UUID parser may take, yet
    // they fail here. Null and a number give no value instead of an exception.
    const Case cases[] = {
        {"window:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1", true},
        {"window:00000000-0000-0000-0000-000000000000", true},
        {"window:7E8F9A0B-1C2D-4E3F-A4B5-C6D7E8F9A0B1", false},
        {"window:{7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1}", false},
        {"window:urn:uuid:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1", false},
        {"window:7e8f9a0b1c2d4e3fa4b5c6d7e8f9a0b1", false},
        {"window:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1 ", false},
        {"client:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1", false},
        {"7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1", false},
        {Json(), false},
        {Json(7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kiln_mac::full(c.value, "window:").has_value(), c.ok) << c.value.dump();
        if (c.ok) {
            EXPECT_EQ(*kiln_mac::full(c.value, "window:"), c.value.get<std::string>());
        }
    }
}

TEST(KilnResolve, TheInspectionAndListingMustAgree) {
    using Change = std::function<void(Json & inspection, Json & listing)>;
    struct Case {
        const char* name;
        Change change;
        bool ok;
    };
    // Index 1 is the matching entry in both lists and index 0 a decoy, so erase(1) leaves a list
    // that is not empty but has no match. client(99) repeats the matching client's id with another
    // pid, and two candidates give no target.
    const Case cases[] = {
        {"as given", [](Json&, Json&) {}, true},
        {"pid 2147483647", [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = 2147483647; },
         true},
        {"other label", [](Json& i, Json&) { i["label"] = "velmora-0123456789AB"; }, false},
        {"no label", [](Json& i, Json&) { i.erase("label"); }, false},
        {"upper-case window",
         [](Json& i, Json&) {
             i["active_window_id"] = "window:7E8F9A0B-1C2D-4E3F-A4B5-C6D7E8F9A0B1";
         },
         false},
        {"job listed twice",
         [](Json& i, Json&) {
             // The added entry agrees with the first in label and window, so a duplicate is
             // refused even when both point to the same place.
             i["windows"].push_back({{"label", kJob}, {"window_id", kWindow}});
         },
         false},
        {"job window not active",
         [](Json& i, Json&) {
             i["windows"][1]["window_id"] = "window:11111111-1c2d-4e3f-a4b5-c6d7e8f9a0b1";
         },
         false},
        {"job not listed", [](Json& i, Json&) { i["windows"].erase(1); }, false},
        {"windows not a list", [](Json& i, Json&) { i["windows"] = Json::object(); }, false},
        {"no client", [](Json&, Json& l) { l["clients"].erase(1); }, false},
        {"two clients", [](Json&, Json& l) { l["clients"].push_back(client(99)); }, false},
        {"connecting", [](Json&, Json& l) { l["clients"][1]["connection_state"] = "connecting"; },
         false},
        {"another platform", [](Json&, Json& l) { l["clients"][1]["info"]["platform"] = "macos"; },
         false},
        {"bad client id",
         [](Json&, Json& l) {
             l["clients"][1]["client_id"] = "client:6f1c2b9e3a4d4c8e9b7a1d2e3f4a5b6c";
         },
         false},
        {"bad session id",
         [](Json& i, Json&) { i["session_id"] = "session:{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"; },
         false},
        {"pid 0", [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = 0; }, false},
        {"pid -1", [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = -1; }, false},
        {"pid 2147483648",
         [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = 2147483648u; }, false},
        {"pid 12.0", [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = 12.0; }, false},
        {"pid as text", [](Json&, Json& l) { l["clients"][1]["principal"]["pid"] = "12"; }, false},
    };
    for (const auto& c : cases) {
        Json i = inspection(), l = listing();
        c.change(i, l);
        const auto target = kiln_mac::resolve(i, l, kSession, kJob);
        ASSERT_EQ(target.has_value(), c.ok) << c.name;
        if (target) {
            EXPECT_EQ(target->client, kClient) << c.name;
        }
    }
}

TEST(KilnResolve, APidAsTheToolWroteIt) {
    struct Case {
        const char* written;
        bool ok;
    };
    // 2147483647 is the largest signed 32-bit value; one more fails. A fraction or exponent fails
    // even where the value is whole, as with 12.0.
    const Case cases[] = {{"1", true},    {"2147483647", true},  {"12.0", false},
                          {"1e3", false}, {"-0", false},         {"0", false},
                          {"-1", false},  {"2147483648", false}, {"99999999999999999999", false}};
    for (const auto& c : cases) {
        // The pid goes in as raw text because a number built in code would lose a spelling such as
        // "1e3". 77 occurs once in the dump, so find() hits the pid.
        std::string text = listing(77).dump();
        text.replace(text.find("77"), 2, c.written);
        const auto target = kiln_mac::resolve(inspection(), Json::parse(text), kSession, kJob);
        EXPECT_EQ(target.has_value(), c.ok) << c.written;
    }
}

TEST_F(BridgeTest, PreparesATargetWithTheToolsAnswers) {
    tool.install(home_tool());
    EXPECT_EQ(kiln_mac::prepare(kSession, kJob), expected);
    EXPECT_EQ(tool.calls(),
              (std::vector<std::string>{"[--autostart=false][--timeout=1s][session][inspect][" +
                                            std::string(kSession) + "][--json]",
                                        "[--autostart=false][--timeout=1s][client][ls][--json]"}));
    // Only the environment it is given, nothing on standard input and error.
    EXPECT_EQ(tool.file("env"),
              "PATH=/usr/bin:/bin\nHOME=" + home.path().string() + "\nUSER=kilner\n");
    EXPECT_EQ(tool.file("stdin"), "/dev/null\n");
    EXPECT_EQ(tool.file("stderr"), "/dev/null\n");
}

TEST_F(BridgeTest, BadNamesRunNothing) {
    tool.install(home_tool());
    EXPECT_FALSE(kiln_mac::prepare("velmora-0123456789a", kJob));
    EXPECT_FALSE(kiln_mac::prepare(kSession, "job-00aa11bb22"));
    EXPECT_TRUE(tool.calls().empty());
}

TEST_F(BridgeTest, FailedRunsAndUnreadableAnswersGiveNothing) {
    tool.install(home_tool());
    struct Case {
        const char* name;
        std::string inspection, listing;
        int inspection_status, listing_status;
        std::size_t calls;
    };
    // A nonzero status loses even with good JSON on the output, and two JSON documents in a row
    // are not read as the first one.
    const Case cases[] = {
        {"inspection fails", inspection().dump(), listing().dump(), 1, 0, 1},
        {"inspection not JSON", "session not found", listing().dump(), 0, 0, 1},
        {"two documents", inspection().dump() + inspection().dump(), listing().dump(), 0, 0, 1},
        {"listing fails", inspection().dump(), listing().dump(), 0, 3, 2},
        {"listing empty", inspection().dump(), "", 0, 0, 2},
    };
    for (const auto& c : cases) {
        // The script appends to this log, so without the removal the second case would count 2
        // calls instead of 1.
        fs::remove(scratch.path() / "calls");
        tool.answer("session", c.inspection, c.inspection_status);
        tool.answer("client", c.listing, c.listing_status);
        EXPECT_FALSE(kiln_mac::prepare(kSession, kJob)) << c.name;
        EXPECT_EQ(tool.calls().size(), c.calls) << c.name;
    }
}

TEST_F(BridgeTest, NoHomeNoTool) {
    tool.install(home_tool());
    // A usable tool at the system location too, so the failures below come from the unset HOME and
    // not from an empty search.
    const fs::path system = elsewhere.path() / "kiln";
    tool.install(system);
    kiln_mac::Companion where = kiln_mac::companion();
    const std::string system_text = system.string();
    where.system_tool = system_text;
    env.unset("HOME");
    EXPECT_FALSE(kiln_mac::cli(where));
    EXPECT_FALSE(kiln_mac::prepare(kSession, kJob, where));
}

TEST_F(BridgeTest, TheFirstLocationThatPassesIsTheTool) {
    const fs::path system = elsewhere.path() / "opt" / "kiln";
    const std::string system_text = system.string();
    kiln_mac::Companion where = kiln_mac::companion();
    where.system_tool = system_text;
    // Giving files to another user takes root, so the two ownership cases are skipped in an
    // ordinary run.
    const bool root = ::geteuid() == 0;

    struct Case {
        const char* name;
        std::function<void(const fs::path& home_tool)> spoil;  // what is done to the home one
        bool system_too;
        bool needs_root;
        std::optional<int> pick;  // 0 home, 1 system, none
    };
    const fs::path folder = elsewhere.path() / "a-folder";
    fs::create_directories(folder);
    // 0757 adds write for others to an otherwise good 0755, 0644 lacks execute, and 0646 combines
    // the two. In the last ownership case home and tool belong to one user who is not the running
    // one, and the tool is still accepted.
    const Case cases[] = {
        {"both pass", [](const fs::path&) {}, true, false, 0},
        {"writable by others", [](const fs::path& p) { ::chmod(p.c_str(), 0757); }, true, false, 1},
        {"no execute bit", [](const fs::path& p) { ::chmod(p.c_str(), 0644); }, true, false, 1},
        {"missing", [](const fs::path& p) { fs::remove(p); }, true, false, 1},
        {"a link to the tool",
         [&](const fs::path& p) {
             fs::remove(p);
             tool.install(elsewhere.path() / "real-kiln");
             fs::create_symlink(elsewhere.path() / "real-kiln", p);
         },
         false, false, 0},
        {"a link to a folder",
         [&](const fs::path& p) {
             // Folders normally carry execute bits, so a check of permissions alone could take
             // this link for a program.
             fs::remove(p);
             fs::create_symlink(folder, p);
         },
         true, false, 1},
        {"a third user's", [](const fs::path& p) { (void)!::chown(p.c_str(), 54321, 54321); }, true,
         true, 1},
        {"the home owner's",
         [&](const fs::path& p) {
             (void)!::chown(home.path().c_str(), 4242, 4242);
             (void)!::chown(p.c_str(), 4242, 4242);
         },
         false, true, 0},
        {"neither", [](const fs::path& p) { ::chmod(p.c_str(), 0646); }, false, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.needs_root && !root) continue;
        (void)!::chown(home.path().c_str(), ::geteuid(), ::getegid());
        // Remove before installing: the last case may have left a link here, and writing through
        // it would reach the link's target. A new file also gets the running user as owner again.
        fs::remove(home_tool());
        fs::remove(system);
        fs::remove(elsewhere.path() / "real-kiln");
        tool.install(home_tool());
        c.spoil(home_tool());
        if (c.system_too) tool.install(system);
        const auto found = kiln_mac::cli(where);
        if (!c.pick) {
            EXPECT_FALSE(found) << c.name;
        } else {
            // For the linked tool the answer is the path of the link, not of the file it leads to.
            EXPECT_EQ(found, *c.pick == 0 ? home_tool() : system) << c.name;
        }
    }
}

TEST_F(BridgeTest, AHungToolIsEndedAndCountsAsAbsent) {
    tool.install(home_tool());
    // From now on the script starts a 60-second sleep, notes its pid and waits for it, so there
    // are two processes to end.
    tool.hang();
    EXPECT_FALSE(kiln_mac::prepare(kSession, kJob));
    EXPECT_EQ(tool.calls().size(), 1u);
    // What the tool started went with it.
    const pid_t sleeper = std::stoi(tool.file("sleeper"));
    // A signalled process may take a moment to end, so this polls up to 200 times 10 ms, about two
    // seconds, far less than the sleep's own 60.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        // Ended, or ended and waiting for a parent to reap it.
        const std::string stat = slurp("/proc/" + std::to_string(sleeper) + "/stat");
        // slurp gives empty text for a file it can't open. The ")" closes the program name in
        // stat, so a Z inside that name would not match.
        gone = stat.empty() || stat.find(") Z ") != std::string::npos;
        if (!gone) ::usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST_F(BridgeTest, SelectRunsTheSelectCommand) {
    tool.install(home_tool());
    // The script names its answer files after its third argument, which follows the two option
    // flags and here is -C.
    tool.answer("-C", "", 0);
    EXPECT_EQ(Target(expected).select(), expected);
    EXPECT_EQ(tool.calls(),
              (std::vector<std::string>{"[--autostart=false][--timeout=1s][-C][" +
                                        std::string(kClient) + "][do][session.select][session_id=" +
                                        kSessionId + "][window_id=" + kWindow + "]"}));

    tool.answer("-C", R"({"error": "no such window"})", 1);
    EXPECT_FALSE(Target(expected).select());
    // select looks for the tool itself. The good answer is restored next so that the missing file
    // is the one reason left for failing.
    fs::remove(home_tool());
    tool.answer("-C", "", 0);
    EXPECT_FALSE(Target(expected).select());
}
