#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ui {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;

// Runs closures on the UI thread, in the order they were posted, and timers on its own clock.
// `post` may be called from any thread; everything else belongs to the UI thread. After
// `shut_down` nothing more runs and posts are dropped.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    virtual void post(std::function<void()> fn) = 0;
    virtual TimePoint now() const = 0;
    virtual uint64_t post_at(TimePoint when, std::function<void()> fn) = 0;
    virtual void cancel_timer(uint64_t id) = 0;
    virtual void shut_down() = 0;

    // Background work in flight, so that tests can wait for it: `background_started` when a
    // closure is queued, `post_from_background` hands its result back and marks it finished.
    virtual void background_started() {}
    virtual void post_from_background(std::function<void()> fn) { post(std::move(fn)); }
};

// The dispatcher of tests: nothing runs until asked, and time moves only when told.
class TestDispatcher : public Dispatcher {
public:
    TestDispatcher();
    ~TestDispatcher() override;

    void post(std::function<void()> fn) override;
    TimePoint now() const override;
    uint64_t post_at(TimePoint when, std::function<void()> fn) override;
    void cancel_timer(uint64_t id) override;
    void shut_down() override;
    void background_started() override;
    void post_from_background(std::function<void()> fn) override;

    // Runs every ready closure, waiting for background work still under way, until none is left.
    void run_until_parked();
    // Moves the clock forward, firing due timers in time order (each followed by what it made
    // ready), then runs until parked.
    void advance_clock(Duration d);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The dispatcher of the running program, on Qt's event loop.
std::shared_ptr<Dispatcher> make_qt_dispatcher();

}  // namespace ui
