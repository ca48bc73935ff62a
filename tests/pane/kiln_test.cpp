/*
 * Tests the jobs button of a thread, its menu, and opening a job's session in Kiln. KilnTest shows
 * the atlas thread with its four jobs and has no Kiln to reach, so an open there ends in a session
 * name to select or an error line. KilnRunningTest adds a private display, a process in the
 * application's place and a script in the tool's place, which lets the same flow go on to bring
 * Kiln forward. A press followed by the window's own refresh and draw shows the flow halfway,
 * while the fixture's draw runs it to its end.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiln/bridge.h"
#include "platform/files/files.h"
#include "support/x_desktop.h"
#include "ui/frame.h"
#include "ui/scene.h"
#include "window_fixture.h"

// POSIX leaves this declaration to the program; posix_spawn below hands the environment on through
// it.
extern char** environ;

namespace pane_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRunning = "job_7f3a0c41d2";   // devbox, interactive, running
constexpr const char* kNotarise = "job_2b9c5e8a13";  // devbox, finished
constexpr const char* kTwin = "job_9e14b7c260";      // devbox, the running one's label
constexpr const char* kRefused = "job_0badc0ffee";   // the service refuses with a message
// Made from the running job's id: job_7f3a0c41d2 becomes "velmora-00" followed by 7f3a0c41d2. The
// finished job's session further down follows the same pattern.
constexpr const char* kSession = "velmora-007f3a0c41d2";
// Expected when the service is unavailable and so gives no message of its own to show.
const std::string kFixed = "Couldn’t confirm the job opened. Check Kiln.";

// The atlas thread with four Kiln jobs, in a window.
class KilnTest : public PaneWindowTest {
protected:
    void SetUp() override {
        // With the variable unset, the XDG default of .config under the home folder applies, so a
        // value from the surrounding environment can't lead elsewhere.
        env.unset("XDG_CONFIG_HOME");
        start_service();
        signed_in_pane();
        with_pane([](Velmora& p, ui::Context<Velmora>& c) {
            // open_at is given a thread but no agent, so the agent has to be chosen before it.
            p.choose_agent("atlas", c);
            p.open_at("3kzatlas0001", false, c);
        });
        open();
        draw();
        // An open brings Kiln forward only from an active window; one test below takes this away
        // again to show it.
        window().set_active(true);
        ASSERT_EQ(read().kiln.jobs.size(), 4u);
    }

    // The same click shows and hides the menu, so a test has to keep track of which state it is
    // in.
    void toggle() {
        const auto box = window().bounds_of("kiln-jobs");
        ASSERT_TRUE(box);
        cx.click(window(), box->center());
        draw();
    }
    // A press and release on a row, without letting the open flow run on.
    void press_row(const std::string& job, int clicks = 1) {
        const auto box = window().bounds_of("kiln-" + job);
        ASSERT_TRUE(box) << job;
        const ui::Point at = box->center();
        // Press and release carry the same click count; 2 makes them the second click of a double
        // click.
        window().mouse_down({at, ui::MouseButton::Left, {}, clicks});
        window().mouse_up({at, ui::MouseButton::Left, {}, clicks});
    }
    // A row's click, the flow run to its end.
    void open_row(const std::string& job) {
        press_row(job);
        draw();
    }
    std::size_t opens() { return requests("thread.openKiln"); }
    // Compares whole texts, so a hint is found only when it is painted as a line of its own; zero
    // means it is not shown.
    std::size_t count(const std::string& text) {
        const auto texts = window().texts();
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
    }
    // The icon is found by place: the first SVG whose origin lies inside the button. Without a
    // button or an icon the result is empty, which equals no theme colour, so the comparison fails
    // instead of crashing.
    std::optional<ui::Hsla> icon_colour() {
        const auto box = window().bounds_of("kiln-jobs");
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* svg = std::get_if<ui::SvgPrimitive>(&p.shape);
            if (svg && box && box->contains(svg->bounds.origin)) return svg->color;
        }
        return std::nullopt;
    }
    // The colour of the first line that equals the text, or empty when it isn't painted.
    std::optional<ui::Hsla> text_colour(const std::string& text) {
        for (const ui::Primitive& p : window().last_frame()->scene().primitives) {
            const auto* t = std::get_if<ui::TextPrimitive>(&p.shape);
            if (t && t->line && t->line->text() == text) return t->color;
        }
        return std::nullopt;
    }
    const Theme& theme() { return cx.global<Theme>(); }
};

TEST_F(KilnTest, TheButtonCountsRunningJobsAndTellsSo) {
    ASSERT_TRUE(shows("kiln-jobs"));
    const auto box = *window().bounds_of("kiln-jobs");
    EXPECT_EQ(box.size.height, 32);
    EXPECT_GT(box.size.width, 32);  // the count and the side padding
    // Only one of the four jobs is running.
    EXPECT_TRUE(window().has_text("1"));
    EXPECT_EQ(icon_colour(), theme().text);
    cx.move_mouse(window(), box.center());
    // The hint appears only after the pointer has rested for a while. The test clock is moved on
    // by 600 ms, so nothing really waits.
    cx.advance_clock(std::chrono::milliseconds(600));
    draw();
    EXPECT_EQ(count("Running jobs in this thread"), 1u);

    // Nothing running: a round button in the muted colour with the other hint.
    cx.move_mouse(window(), {0, 0});
    change([](Velmora& p, ui::Context<Velmora>&) {
        // The list is copied, changed and handed back through update, the same call that empties
        // it at the end of this test.
        auto jobs = p.kiln.jobs;
        for (auto& j : jobs) j.running = false;
        p.kiln.update(jobs);
    });
    EXPECT_EQ(window().bounds_of("kiln-jobs")->size.width, 32);
    EXPECT_EQ(icon_colour(), theme().muted);
    cx.move_mouse(window(), window().bounds_of("kiln-jobs")->center());
    cx.advance_clock(std::chrono::milliseconds(600));
    draw();
    EXPECT_EQ(count("Jobs in this thread"), 1u);

    // Shown, the menu takes the hint's place and the icon its full colour.
    toggle();
    ASSERT_TRUE(shows("kiln-menu"));
    // The pointer still rests on the button, long enough for a hint; the open menu has to hold it
    // back.
    cx.advance_clock(std::chrono::milliseconds(600));
    draw();
    EXPECT_EQ(count("Jobs in this thread"), 0u);
    EXPECT_EQ(icon_colour(), theme().text);

    // A thread without jobs has no button.
    change([](Velmora& p, ui::Context<Velmora>&) { p.kiln.update({}); });
    EXPECT_FALSE(shows("kiln-jobs"));
    EXPECT_FALSE(shows("kiln-menu"));
    // The menu was open when the jobs went, so its state must be cleared too, or it would come
    // back with the next job.
    EXPECT_FALSE(read().kiln.menu);
}

TEST_F(KilnTest, TheMenuListsRunningJobsFirstUnderTheButton) {
    change([](Velmora& p, ui::Context<Velmora>&) {
        // Both other menus are opened first, to show that this one closes them.
        p.menu = PaneMenu{};
        p.account_menu = true;
    });
    toggle();
    ASSERT_TRUE(shows("kiln-menu"));
    EXPECT_FALSE(read().menu);
    EXPECT_FALSE(read().account_menu);
    EXPECT_TRUE(window().has_text("OPEN IN KILN"));

    // Running first, the others in the service's order.
    float last = -1;
    for (const char* job : {kRunning, kNotarise, kTwin, kRefused}) {
        const auto row = window().bounds_of(std::string("kiln-") + job);
        ASSERT_TRUE(row) << job;
        EXPECT_GT(row->origin.y, last) << job;
        last = row->origin.y;
    }
    // Two jobs of one computer with one label tell their ids.
    for (const char* details :
         {"devbox · Interactive · Running · job_7f3a0c41d2", "devbox · Log only · Finished",
          "devbox · Log only · Finished · job_9e14b7c260", "ci-runner · Log only · Finished"})
        EXPECT_TRUE(window().has_text(details)) << details;
    // One arrow for each of the four rows.
    EXPECT_EQ(count("↗"), 4u);

    // Anchored by its top-right corner 8 below the button's bottom-right corner.
    const auto button = *window().bounds_of("kiln-jobs");
    const auto menu = *window().bounds_of("kiln-menu");
    EXPECT_EQ(menu.size.width, 384);
    // Compares right edges, x plus width, because the menu is wider than the button and grows to
    // the left.
    EXPECT_FLOAT_EQ(menu.origin.x + menu.size.width, button.origin.x + button.size.width);
    EXPECT_FLOAT_EQ(menu.origin.y, button.origin.y + button.size.height + 8);

    // The button again, Escape, and a press elsewhere each close it.
    toggle();
    EXPECT_FALSE(shows("kiln-menu"));
    toggle();
    cx.simulate_keystrokes(window(), "escape");
    draw();
    EXPECT_FALSE(read().kiln.menu);
    // Escape closes the menu alone and doesn't also leave the page.
    EXPECT_EQ(read().page, View::Threads);
    toggle();
    cx.click(window(), window().bounds_of("page-title")->center());
    draw();
    EXPECT_FALSE(shows("kiln-menu"));
}

TEST_F(KilnTest, TheMenuFitsASmallWindow) {
    window().resized({600, 300});
    draw();
    toggle();
    const auto menu = *window().bounds_of("kiln-menu");
    EXPECT_EQ(menu.size.width, 384);
    EXPECT_EQ(menu.size.height, 220);  // 300 - 80, the rows scroll
    window().resized({400, 760});
    draw();
    const auto narrow = *window().bounds_of("kiln-menu");
    // 400 - 32 = 368. At 600 wide the same margin would leave 568, more than the menu's full 384,
    // so above the width stayed as it was.
    EXPECT_EQ(narrow.size.width, 368);
    EXPECT_GE(narrow.origin.x, 8);
}

TEST_F(KilnTest, WithoutKilnTheRowKeepsTheSessionToSelect) {
    toggle();
    press_row(kRunning);
    // Paints without letting the flow run on, which is the only way to see "Opening…"; the
    // fixture's draw would already finish the open.
    window().refresh();
    window().draw();
    EXPECT_EQ(read().kiln.opening, kRunning);
    EXPECT_TRUE(window().has_text("Opening…"));
    // While it opens no row reacts.
    press_row(kNotarise);
    // Another row and the same row are both tried, and the single request counted below shows that
    // neither press started a second open.
    press_row(kRunning);
    draw();
    EXPECT_EQ(opens(), 1u);
    EXPECT_FALSE(read().kiln.opening);

    EXPECT_TRUE(window().has_text("Select in Kiln:"));
    EXPECT_TRUE(window().has_text(kSession));
    // The session is painted in the soft text colour, unlike a refusal, which gets the accent
    // colour.
    EXPECT_EQ(text_colour(kSession), theme().text_soft);
    // The copy button's id holds both job and session:
    // "copy:kiln:job_7f3a0c41d2:velmora-007f3a0c41d2".
    const std::string copy = std::string("copy:kiln:") + kRunning + ":" + kSession;
    ASSERT_TRUE(shows(copy));
    cx.click(window(), copy);
    EXPECT_EQ(cx.test_services().clipboard, kSession);

    // Closed and shown again, the line is still there; the next open takes it away.
    toggle();
    toggle();
    EXPECT_TRUE(window().has_text(kSession));
    press_row(kNotarise);
    // Again only a paint: the old line must go as soon as the next open starts, not when its
    // answer comes.
    window().refresh();
    window().draw();
    EXPECT_FALSE(window().has_text(kSession));
    draw();
    EXPECT_TRUE(window().has_text("velmora-002b9c5e8a13"));
}

TEST_F(KilnTest, ADoubleClickOpensNothing) {
    toggle();
    press_row(kRunning, 2);
    draw();
    EXPECT_EQ(opens(), 0u);
    EXPECT_FALSE(read().kiln.opening);
    EXPECT_TRUE(shows("kiln-menu"));
}

TEST_F(KilnTest, FailuresOfTheServiceUnderTheRow) {
    toggle();
    // This refusal carries a message from the service, which is shown word for word.
    open_row(kRefused);
    EXPECT_TRUE(window().has_text("This job's Kiln session has ended."));
    EXPECT_EQ(text_colour("This job's Kiln session has ended."), theme().accent);

    // Makes one request fail and limits the fault to openKiln, so other calls of the pane still
    // work.
    faults({{"unavailable", 1}, {"only", "openKiln"}});
    open_row(kNotarise);
    EXPECT_TRUE(window().has_text(kFixed));
    EXPECT_FALSE(window().has_text("This job's Kiln session has ended."));
    // An unavailable open concerns its row alone and must not put the whole pane offline.
    EXPECT_FALSE(read().offline);

    // A sign-in that ran out goes to the pane's failure handling and leaves no line.
    faults({{"unauthorized", 1}, {"only", "openKiln"}});
    open_row(kRunning);
    // The line of the failed open before is gone as well, since each open starts by clearing the
    // last outcome.
    EXPECT_FALSE(read().kiln.outcome);
    EXPECT_FALSE(read().kiln.opening);
}

TEST_F(KilnTest, ALateAnswerAfterAnotherThreadOpenedIsDropped) {
    toggle();
    press_row(kRunning);
    // Comes between the press and the draw, so the thread changes while the open is still under
    // way.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.open_at("3kzatlas0002", false, c); });
    draw();
    // The request does reach the service; it is the answer that leaves no trace in the new thread.
    EXPECT_EQ(opens(), 1u);
    EXPECT_FALSE(read().kiln.opening);
    EXPECT_FALSE(read().kiln.outcome);
    EXPECT_FALSE(read().kiln.menu);

    // Another page while it runs: only the request ends.
    with_pane([](Velmora& p, ui::Context<Velmora>& c) { p.open_at("3kzatlas0001", false, c); });
    draw();
    toggle();
    press_row(kRunning);
    // Sets the page alone, so the thread stays the same and only the change of page can drop the
    // outcome.
    with_pane([](Velmora& p, ui::Context<Velmora>&) { p.page = View::Memory; });
    draw();
    EXPECT_FALSE(read().kiln.opening);
    EXPECT_FALSE(read().kiln.outcome);
}

// Kiln's tool and application at their places in the pane's home folder, on a private display
// on which this program's window is the active one.
class KilnRunningTest : public KilnTest {
protected:
    void SetUp() override {
        KilnTest::SetUp();
        // The skip leaves SetUp before anything is spawned, but TearDown still runs and finds
        // kiln_pid at 0.
        if (!desk.ok()) GTEST_SKIP() << "no Xvfb";
        const fs::path support = *platform::files::application_support();
        const fs::path app = support / std::string(kiln_mac::companion().home_app);
        fs::create_directories(app.parent_path());
        // A copy of sleep at the application's own path gives a live process whose executable is
        // the file where Kiln is expected.
        fs::copy_file("/bin/sleep", app);
        fs::permissions(app, fs::perms::owner_all);
        const std::string path = app.string();
        // posix_spawn needs the null at the end. The 60 seconds bound the process's life should
        // TearDown never get to run.
        const char* argv[] = {path.c_str(), "60", nullptr};
        ASSERT_EQ(::posix_spawn(&kiln_pid, path.c_str(), nullptr, nullptr, const_cast<char**>(argv),
                                environ),
                  0);

        const fs::path tool = support / std::string(kiln_mac::companion().home_tool);
        // Ties the session to its window: the running job's id is the label of a window whose id
        // is also the active one.
        const api::Json inspection{
            {"label", kSession},
            {"session_id", "session:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
            {"active_window_id", kWindow},
            {"windows", api::Json::array({{{"label", kRunning}, {"window_id", kWindow}}})}};
        // Built after the spawn because it holds the process's real pid, which links the connected
        // client to the window the display knows for that process.
        const api::Json listing{
            {"clients",
             api::Json::array(
                 {{{"client_id", "client:6f1c2b9e-3a4d-4c8e-9b7a-1d2e3f4a5b6c"},
                   {"info", {{"platform", "linux"}, {"kind", "app"}, {"name", "Kiln"}}},
                   {"principal", {{"kind", "peer"}, {"transport", "unix"}, {"pid", kiln_pid}}},
                   {"connection_state", "connected"}}})}};
        const fs::path notes = home.path() / "kiln-notes";
        fs::create_directories(notes);
        std::ofstream(notes / "inspection.json") << inspection.dump();
        std::ofstream(notes / "listing.json") << listing.dump();
        fs::create_directories(tool.parent_path());
        // The script adds its third argument to the calls file and prints the matching JSON:
        // "session" prints the inspection, "client" the listing, and anything else prints nothing.
        // The stream is a temporary that closes at the end of the statement, so the script is
        // complete before it is made executable and run.
        std::ofstream(tool) << "#!/bin/sh\n"
                               "echo \"$3\" >> '"
                            << (notes / "calls").string()
                            << "'\n"
                               "case \"$3\" in\n"
                               "  session) cat '"
                            << (notes / "inspection.json").string()
                            << "' ;;\n"
                               "  client) cat '"
                            << (notes / "listing.json").string()
                            << "' ;;\n"
                               "esac\n";
        ::chmod(tool.c_str(), 0755);
        calls_file = notes / "calls";

        // The display hands out a window for each process; this program's starts as the active
        // one, and tests that need Kiln in front switch it.
        ours = desk.window_of(::getpid());
        theirs = desk.window_of(kiln_pid);
        desk.set_active(ours);
    }
    void TearDown() override {
        // After a skip the pid is 0, and kill with 0 would signal the test's whole process group.
        // The waitpid that follows reaps the child so that no zombie stays.
        if (kiln_pid > 0) {
            ::kill(kiln_pid, SIGKILL);
            ::waitpid(kiln_pid, nullptr, 0);
        }
    }
    // When the tool was never run there is no file, and the result is an empty string.
    std::string calls() {
        std::ifstream in(calls_file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static constexpr const char* kWindow = "window:7e8f9a0b-1c2d-4e3f-a4b5-c6d7e8f9a0b1";
    testing_support::XDesktop desk;
    pid_t kiln_pid = 0;
    std::uint32_t ours = 0, theirs = 0;
    fs::path calls_file;
};

TEST_F(KilnRunningTest, KilnComesForwardAndTheMenuCloses) {
    toggle();
    open_row(kRunning);
    // The third argument of each run, in order: look up the session, find the client, then drive
    // Kiln with "-C".
    EXPECT_EQ(calls(), "session\nclient\n-C\n");
    EXPECT_EQ(desk.activation_request(), theirs);
    EXPECT_FALSE(read().kiln.menu);
    EXPECT_FALSE(read().kiln.outcome);
    EXPECT_FALSE(shows("kiln-menu"));
}

TEST_F(KilnRunningTest, AnotherApplicationInFrontLeavesTheSessionToSelect) {
    desk.set_active(theirs);
    toggle();
    open_row(kRunning);
    // Both lookups still run, but the "-C" step is missing because this program's window isn't in
    // front.
    EXPECT_EQ(calls(), "session\nclient\n");  // not driven
    EXPECT_FALSE(desk.activation_request());
    EXPECT_TRUE(read().kiln.menu);
    EXPECT_TRUE(window().has_text("Select in Kiln:"));
    EXPECT_TRUE(window().has_text(kSession));
}

TEST_F(KilnRunningTest, ThisWindowNoLongerActiveLeavesTheSessionToSelect) {
    toggle();
    // The display still has this program's window active, so it is the window's own state alone
    // that stops Kiln from being brought forward.
    window().set_active(false);
    open_row(kRunning);
    EXPECT_FALSE(desk.activation_request());
    EXPECT_TRUE(window().has_text(kSession));
}

}  // namespace
}  // namespace pane_test
