#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "ui/dispatcher.h"

namespace ui {

template <class T>
class Task;

namespace detail {

class TaskCore;

// The started coroutine tasks of one executor: they stay alive here until they finish or are
// cancelled, so that a detached task keeps running.
struct LiveTasks {
    std::shared_ptr<Dispatcher> dispatcher;
    std::unordered_set<std::shared_ptr<TaskCore>> tasks;
    void cancel_all();
};

class TaskCore : public std::enable_shared_from_this<TaskCore> {
public:
    virtual ~TaskCore() { destroy_frame(); }

    bool done() const { return done_; }

    // Schedules the first step of a coroutine task on `live`'s dispatcher.
    void start(const std::shared_ptr<LiveTasks>& live) {
        if (started_ || cancelled_ || !frame_) return;
        started_ = true;
        live_ = live;
        live->tasks.insert(shared_from_this());
        schedule_resume();
    }

    void schedule_resume() {
        auto live = live_.lock();
        if (!live) return;
        live->dispatcher->post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->resume();
        });
    }

    void resume() {
        if (cancelled_ || done_ || !frame_) return;
        auto keep = shared_from_this();
        running_ = true;
        frame_.resume();
        running_ = false;
        if (cancelled_) {
            destroy_frame();
            unregister();
        } else if (frame_.done()) {
            destroy_frame();
            finish();
            unregister();
        }
    }

    // A cancelled task never runs again. A frame cancelled while it runs is destroyed as soon
    // as it suspends.
    void cancel() {
        if (cancelled_ || done_) return;
        cancelled_ = true;
        if (on_cancel_) std::exchange(on_cancel_, nullptr)();
        if (!running_) {
            auto keep = shared_from_this();
            destroy_frame();
            unregister();
        }
    }

    // The value is in place: wake the task waiting for this one.
    void finish() {
        done_ = true;
        on_cancel_ = nullptr;
        if (auto waiter = std::exchange(waiter_, {}).lock()) waiter->schedule_resume();
    }

    void set_frame(std::coroutine_handle<> frame) { frame_ = frame; }
    void set_on_cancel(std::function<void()> fn) { on_cancel_ = std::move(fn); }
    void keep_alive(std::shared_ptr<void> callable) { keepalive_ = std::move(callable); }

    // `waiter` awaits this task: it resumes once this one is done.
    void await_by(TaskCore& waiter) {
        waiter_ = waiter.weak_from_this();
        if (frame_ && !started_) {
            if (auto live = waiter.live_.lock()) start(live);
        }
    }

private:
    void destroy_frame() {
        if (frame_) std::exchange(frame_, {}).destroy();
    }
    void unregister() {
        if (auto live = live_.lock()) live->tasks.erase(shared_from_this());
    }

    std::coroutine_handle<> frame_;
    std::shared_ptr<void> keepalive_;
    std::function<void()> on_cancel_;
    std::weak_ptr<TaskCore> waiter_;
    std::weak_ptr<LiveTasks> live_;
    bool started_ = false, done_ = false, cancelled_ = false, running_ = false;
};

template <class T>
class ValueCore : public TaskCore {
public:
    std::optional<T> value;
    void set(T v) { value.emplace(std::move(v)); }
    T take() { return std::move(*value); }
};

template <>
class ValueCore<void> : public TaskCore {
public:
    void take() {}
};

inline void LiveTasks::cancel_all() {
    while (!tasks.empty()) {
        auto copy = tasks;
        for (const auto& t : copy) t->cancel();
        for (const auto& t : copy) tasks.erase(t);
    }
}

template <class T>
struct PromiseBase {
    ValueCore<T>* core = nullptr;
    template <class U>
    void return_value(U&& v) {
        core->set(T(std::forward<U>(v)));
    }
};

template <>
struct PromiseBase<void> {
    ValueCore<void>* core = nullptr;
    void return_void() {}
};

}  // namespace detail

// Work that finishes later with a T: a coroutine on the UI thread, a timer, or a closure on the
// background executor. Move-only; dropping it cancels the work (a coroutine never runs again, a
// background result is dropped), `detach()` lets it run on unowned. A coroutine returning
// Task<T> starts when spawned or awaited.
template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseBase<T> {
        Task get_return_object() {
            auto core = std::make_shared<detail::ValueCore<T>>();
            this->core = core.get();
            core->set_frame(std::coroutine_handle<promise_type>::from_promise(*this));
            return Task(std::move(core));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void unhandled_exception() { std::terminate(); }
    };

    Task() = default;
    explicit Task(std::shared_ptr<detail::ValueCore<T>> core) : core_(std::move(core)) {}
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            cancel();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Task() { cancel(); }

    bool valid() const { return core_ != nullptr; }
    bool ready() const { return core_ && core_->done(); }
    // The value of a finished task (once).
    T take() { return core_->take(); }

    void detach() { core_.reset(); }
    void cancel() {
        if (auto core = std::exchange(core_, nullptr)) core->cancel();
    }

    auto operator co_await() && { return Awaiter{core_}; }
    auto operator co_await() & { return Awaiter{core_}; }

    detail::ValueCore<T>* core() const { return core_.get(); }

private:
    struct Awaiter {
        std::shared_ptr<detail::ValueCore<T>> core;
        bool await_ready() const { return core->done(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            core->await_by(*h.promise().core);
        }
        T await_resume() { return core->take(); }
    };

    std::shared_ptr<detail::ValueCore<T>> core_;
};

}  // namespace ui
