/*
 * Runs posted work and timers in a repeatable order, on a clock that tests move by hand. Closures
 * wait in a queue and timers in a map sorted by due time, behind one mutex so that background jobs
 * can post from other threads. run_until_parked drains the queue and waits for outstanding jobs
 * but leaves timers alone; advance_clock fires those and drains the queue between them. After
 * shut_down new work is dropped and both loops return.
 */
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "ui/dispatcher.h"

namespace ui {

struct TestDispatcher::State {
    mutable std::mutex mutex;
    std::condition_variable woken;
    std::deque<std::function<void()>> ready;
    // Jobs begun with background_started that have not yet reported through post_from_background.
    int background = 0;
    bool shut = false;
    TimePoint now{std::chrono::hours(1)};
    // (when, id) keeps timers of one instant in the order they were set.
    std::map<std::pair<TimePoint, uint64_t>, std::function<void()>> timers;
    uint64_t next_timer = 1;
};

TestDispatcher::TestDispatcher() : state_(std::make_unique<State>()) {}
TestDispatcher::~TestDispatcher() = default;

void TestDispatcher::post(std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    if (state_->shut) return;
    state_->ready.push_back(std::move(fn));
    state_->woken.notify_all();
}

TimePoint TestDispatcher::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

uint64_t TestDispatcher::post_at(TimePoint when, std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    const uint64_t id = state_->next_timer++;
    if (!state_->shut) state_->timers.emplace(std::make_pair(when, id), std::move(fn));
    return id;
}

void TestDispatcher::cancel_timer(uint64_t id) {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->timers.begin(); it != state_->timers.end(); ++it) {
        if (it->first.second == id) {
            state_->timers.erase(it);
            return;
        }
    }
}

void TestDispatcher::shut_down() {
    std::deque<std::function<void()>> ready;
    std::map<std::pair<TimePoint, uint64_t>, std::function<void()>> timers;
    {
        std::lock_guard lock(state_->mutex);
        state_->shut = true;
        ready.swap(state_->ready);
        timers.swap(state_->timers);
        state_->background = 0;
        state_->woken.notify_all();
    }
    // The closures die here, outside the lock: they may hold tasks that cancel timers.
}

void TestDispatcher::background_started() {
    std::lock_guard lock(state_->mutex);
    ++state_->background;
}

void TestDispatcher::post_from_background(std::function<void()> fn) {
    std::lock_guard lock(state_->mutex);
    if (state_->shut) return;
    state_->ready.push_back(std::move(fn));
    // Queueing and counting down under one lock keeps a waiter from seeing no jobs and an empty
    // queue while a result is on its way.
    --state_->background;
    state_->woken.notify_all();
}

void TestDispatcher::run_until_parked() {
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(state_->mutex);
            state_->woken.wait(lock, [&] {
                return state_->shut || !state_->ready.empty() || state_->background <= 0;
            });
            if (state_->shut || state_->ready.empty()) return;
            fn = std::move(state_->ready.front());
            state_->ready.pop_front();
        }
        // Runs unlocked, because fn may post or set timers and the mutex is not recursive.
        fn();
    }
}

// Steps from one due time to the next instead of jumping. Advancing by 10 ms with a timer due at 3
// ms that sets another for 5 ms later runs both, at 3 and 8 ms; one due at exactly 10 ms runs too.
void TestDispatcher::advance_clock(Duration d) {
    TimePoint target;
    {
        std::lock_guard lock(state_->mutex);
        target = state_->now + d;
    }
    for (;;) {
        run_until_parked();
        std::function<void()> fn;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->shut) return;
            auto it = state_->timers.begin();
            if (it == state_->timers.end() || it->first.first > target) {
                state_->now = target;
                break;
            }
            // A timer set for a moment already past must not turn the clock back.
            state_->now = std::max(state_->now, it->first.first);
            fn = std::move(it->second);
            state_->timers.erase(it);
        }
        fn();
    }
    run_until_parked();
}

}  // namespace ui
