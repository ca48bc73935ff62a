/*
 * Exercises coroutine tasks on the UI thread and work handed to pools of background threads. The
 * test context has a clock that the tests advance by hand, so timers fire at exact moments, while
 * run_until_parked carries out what is ready, including results coming back from a pool. A
 * coroutine depends on its task handle: dropping the handle stops it at its next wait, unless it
 * was detached. The pool tests use real threads and real time, with atomic flags holding the jobs
 * at known points.
 */
#include "ui/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ui/executor.h"
#include "ui/test_app_context.h"

using namespace std::chrono_literals;

namespace {

struct Poller {
    std::vector<int> ticks;
    ui::Task<void> task;
};

// The weak handle lets the entity own the task without the task keeping the entity alive in
// return; update reports false once the entity is gone, and the loop ends. Both parameters are
// taken by value because the coroutine outlives the call that starts it.
ui::Task<void> poll(ui::WeakEntity<Poller> self, ui::AsyncApp cx) {
    for (int i = 1;; ++i) {
        co_await cx.timer(400ms);
        bool alive =
            self.update(cx, [&](Poller& p, ui::Context<Poller>&) { p.ticks.push_back(i); });
        if (!alive) co_return;
    }
}

TEST(Tasks, TimersFollowTheTestClock) {
    ui::TestAppContext cx;
    auto poller = cx.new_entity<Poller>([](ui::Context<Poller>& c) {
        return Poller{{}, c.spawn(poll)};
    });
    // Lets the loop reach its first timer; the clock hasn't moved, so nothing ticks.
    cx.run_until_parked();
    EXPECT_TRUE(poller.read(cx).ticks.empty());
    cx.advance_clock(399ms);
    EXPECT_TRUE(poller.read(cx).ticks.empty());
    cx.advance_clock(1ms);
    EXPECT_EQ(poller.read(cx).ticks, std::vector<int>{1});
    // Three more ticks, at 800, 1200 and 1600 ms: a timer set during the advance counts from the
    // moment the previous one fired, not from the end of the advance.
    cx.advance_clock(1200ms);
    EXPECT_EQ(poller.read(cx).ticks, (std::vector<int>{1, 2, 3, 4}));

    // Dropping the task stops the loop: it never runs again.
    poller.update(cx, [](Poller& p, ui::Context<Poller>&) { p.task = ui::Task<void>(); });
    cx.advance_clock(10s);
    EXPECT_EQ(poller.read(cx).ticks.size(), 4u);
}

TEST(Tasks, TimersOfDifferentLengthsFireInTimeOrder) {
    ui::TestAppContext cx;
    std::vector<int> order;
    // Holds on to the handles, since dropping one would cancel its timer.
    std::vector<ui::Task<void>> tasks;
    for (int ms : {300, 100, 200, 100}) {
        tasks.push_back(cx.spawn([&order, ms](ui::AsyncApp app) -> ui::Task<void> {
            co_await app.timer(std::chrono::milliseconds(ms));
            order.push_back(ms);
        }));
    }
    cx.advance_clock(1s);
    EXPECT_EQ(order, (std::vector<int>{100, 100, 200, 300}));
}

TEST(Tasks, ATaskThatDropsItselfStopsAtItsNextWait) {
    ui::TestAppContext cx;
    auto poller = cx.new_entity<Poller>([](ui::Context<Poller>&) { return Poller{}; });
    poller.update(cx, [](Poller& p, ui::Context<Poller>& c) {
        p.task = c.spawn([](ui::WeakEntity<Poller> self, ui::AsyncApp app) -> ui::Task<void> {
            for (int i = 1;; ++i) {
                co_await app.timer(1s);
                self.update(app, [&](Poller& p, ui::Context<Poller>&) {
                    p.ticks.push_back(i);
                    // The current pass still finishes after this, so 2 stays recorded, and the
                    // loop ends at the next co_await instead of ticking on to 10.
                    if (i == 2) p.task = ui::Task<void>();  // drops the running task
                });
            }
        });
    });
    cx.advance_clock(10s);
    EXPECT_EQ(poller.read(cx).ticks, (std::vector<int>{1, 2}));
}

TEST(Tasks, DetachedTasksRunOnUntilDone) {
    ui::TestAppContext cx;
    int done = 0;
    // Without detach the returned handle would die at the end of this statement, and the task with
    // it.
    cx.spawn([&done](ui::AsyncApp app) -> ui::Task<void> {
          co_await app.timer(5s);
          ++done;
      }).detach();
    cx.advance_clock(5s);
    EXPECT_EQ(done, 1);
}

TEST(Tasks, BackgroundResultsComeBackOnTheUiThread) {
    ui::TestAppContext cx;
    const auto ui_thread = std::this_thread::get_id();
    std::vector<int> got;
    auto task = cx.spawn([&](ui::AsyncApp app) -> ui::Task<int> {
        int a = co_await app.background([&] {
            EXPECT_NE(std::this_thread::get_id(), ui_thread);
            return 20;
        });
        EXPECT_EQ(std::this_thread::get_id(), ui_thread);
        got.push_back(a);
        co_return a + 1;
    });
    cx.run_until_parked();
    ASSERT_TRUE(task.ready());
    EXPECT_EQ(task.take(), 21);
    EXPECT_EQ(got, std::vector<int>{20});
}

TEST(Tasks, DroppingATaskDropsTheResultOfItsRunningBackgroundWork) {
    for (bool drop : {false, true}) {
        ui::TestAppContext cx;
        // The flags force one order: the closure starts, the posted call runs on the UI thread,
        // and only then may the closure end. The round with drop false shows that the task does
        // resume when nobody drops it.
        std::atomic<bool> started{false}, dropped{false}, release{false}, finished{false};
        bool resumed = false;
        std::optional<ui::Task<void>> task = cx.spawn([&](ui::AsyncApp app) -> ui::Task<void> {
            co_await app.background_executor().spawn([&] {
                started = true;
                while (!release) std::this_thread::sleep_for(1ms);
                finished = true;
                return 1;
            });
            resumed = true;
        });
        // Another thread asks the UI thread to drop the task while the closure runs, then lets
        // the closure end.
        std::thread helper([&] {
            while (!started) std::this_thread::sleep_for(1ms);
            // Posted so that the drop happens on the UI thread; run_until_parked below runs it
            // while the closure is still blocked.
            cx.foreground_executor().post([&] {
                if (drop) task.reset();
                dropped = true;
            });
            while (!dropped) std::this_thread::sleep_for(1ms);
            release = true;
        });
        cx.run_until_parked();
        helper.join();
        cx.run_until_parked();
        EXPECT_TRUE(finished) << drop;  // a closure already running finishes either way
        EXPECT_EQ(resumed, !drop);      // but a dropped task never sees the result
    }
}

TEST(Tasks, ManyBlockingBackgroundCallsDoNotStarveEachOther) {
    ui::TestAppContext cx;
    constexpr int kBlocked = 40;
    std::atomic<int> waiting{0};
    std::atomic<bool> release{false};
    std::vector<ui::Task<int>> tasks;
    for (int i = 0; i < kBlocked; ++i) {
        tasks.push_back(cx.background_executor().spawn([&, i] {
            ++waiting;
            // Each call blocks until every one of them is blocked at once.
            while (!release) {
                // The last call to arrive brings the count to 40, which frees them all. A pool
                // that stopped at fewer threads would hang here rather than fail an expectation.
                if (waiting == kBlocked) release = true;
                std::this_thread::sleep_for(1ms);
            }
            return i;
        }));
    }
    cx.run_until_parked();
    for (int i = 0; i < kBlocked; ++i) {
        ASSERT_TRUE(tasks[i].ready()) << i;
        EXPECT_EQ(tasks[i].take(), i);
    }
    EXPECT_GE(cx.background_executor().thread_count(), kBlocked);
}

TEST(Tasks, TheBackgroundPoolKeepsToItsCoreWhileNoJobWaitsLong) {
    ui::TestAppContext cx;
    // The hour-long grow_after rules out growth during the test, so four of the six jobs have to
    // queue. The pool uses the context's dispatcher so that cx can deliver its results.
    ui::BackgroundExecutor pool(cx.foreground_executor().dispatcher(),
                                {.core = 2, .grow_after = 1h});
    std::atomic<int> running{0};
    std::atomic<bool> release{false};
    std::vector<ui::Task<int>> tasks;
    for (int i = 0; i < 6; ++i) {
        tasks.push_back(pool.spawn([&, i] {
            ++running;
            while (!release) std::this_thread::sleep_for(1ms);
            return i;
        }));
    }
    while (running < 2) std::this_thread::sleep_for(1ms);
    // Gives a wrongly started third job time to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(running, 2);  // the rest wait in line
    EXPECT_EQ(pool.thread_count(), 2);
    release = true;
    cx.run_until_parked();
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(tasks[i].ready()) << i;
        EXPECT_EQ(tasks[i].take(), i);
    }
    // The counter goes up at each start and doesn't come down, so 6 means that the two threads
    // also took on the queued jobs.
    EXPECT_EQ(running, 6);
    EXPECT_EQ(pool.thread_count(), 2);
}

TEST(Tasks, WorkDroppedWhileWaitingInLineStillRunsWithoutItsResult) {
    ui::TestAppContext cx;
    ui::BackgroundExecutor pool(cx.foreground_executor().dispatcher(),
                                {.core = 1, .grow_after = 1h});
    std::atomic<bool> release{false}, ran{false};
    auto busy = pool.spawn([&] {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    // The pool's one thread is held by busy, so this job is still in line when it is cancelled.
    auto queued = pool.spawn([&] {
        ran = true;
        return 1;
    });
    queued.cancel();  // while it waits behind the busy thread
    release = true;
    cx.run_until_parked();
    EXPECT_TRUE(busy.ready());
    EXPECT_TRUE(ran);
    EXPECT_FALSE(queued.valid());
}

TEST(Tasks, ThreadsAddedForWaitingJobsLeaveOnceIdle) {
    ui::TestAppContext cx;
    // One core thread can't finish three jobs that wait for each other, so the pool has to add two
    // more once jobs have waited 10 ms.
    ui::BackgroundExecutor pool(cx.foreground_executor().dispatcher(),
                                {.core = 1, .grow_after = 10ms, .idle_life = 50ms});
    constexpr int kBlocked = 3;
    std::atomic<int> waiting{0};
    std::vector<ui::Task<void>> tasks;
    for (int i = 0; i < kBlocked; ++i) {
        // Each ends only once all of them run at once.
        tasks.push_back(pool.spawn([&] {
            ++waiting;
            while (waiting < kBlocked) std::this_thread::sleep_for(1ms);
        }));
    }
    cx.run_until_parked();
    for (const auto& task : tasks) EXPECT_TRUE(task.ready());  // so three ran at once
    // Idle threads leave by real time, not by the test clock, so this polls for up to ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (pool.thread_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(pool.thread_count(), 1);  // the core stays
}

}  // namespace
