#include "ui/application.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The running program's event loop: timers on real time, background results handed back to
// the UI thread, posts from other threads, and quitting.
TEST(Application, RunsTheStartUpStepTasksAndTimersUntilItQuits) {
    ui::Application application;
    std::vector<std::string> log;
    const auto ui_thread = std::this_thread::get_id();
    const int code = application.run([&](ui::App& cx) {
        log.push_back("start");
        cx.on_quit([&](ui::App&) { log.push_back("quit hook"); });
        cx.spawn([&](ui::AsyncApp app) -> ui::Task<void> {
              const auto before = app.now();
              co_await app.timer(30ms);
              log.push_back(app.now() - before >= 30ms ? "timer" : "timer too early");
              const int got = co_await app.background([] {
                  std::this_thread::sleep_for(10ms);
                  return 7;
              });
              log.push_back(std::this_thread::get_id() == ui_thread
                                ? "background " + std::to_string(got)
                                : "wrong thread");
              std::thread([&app_ref = app.foreground_executor(), &log] {
                  app_ref.post([&log] { log.push_back("posted"); });
              }).join();
              co_await app.timer(1ms);
              app.quit();
          }).detach();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(log,
              (std::vector<std::string>{"start", "timer", "background 7", "posted", "quit hook"}));
}

// The start-up step runs before the loop does; quitting from it still ends the run.
TEST(Application, QuittingFromTheStartUpStepEndsTheRun) {
    ui::Application application;
    bool quit_hook = false;
    const int code = application.run([&](ui::App& cx) {
        cx.on_quit([&](ui::App&) { quit_hook = true; });
        cx.quit();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(quit_hook);
}

}  // namespace
