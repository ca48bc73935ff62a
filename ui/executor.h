#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "ui/dispatcher.h"
#include "ui/task.h"

namespace ui {

namespace detail {
class ThreadPool;
}

// Runs tasks and timers on the UI thread.
class ForegroundExecutor {
public:
    explicit ForegroundExecutor(std::shared_ptr<Dispatcher> dispatcher);
    ~ForegroundExecutor();

    // Starts a coroutine task. `make` is called at once and kept alive as long as the task, so
    // the coroutine may use what the callable captured.
    template <class F, class... Args>
    auto spawn(F make, Args&&... args) {
        auto callable = std::make_shared<F>(std::move(make));
        auto task = (*callable)(std::forward<Args>(args)...);
        if (task.core()) {
            task.core()->keep_alive(callable);
            task.core()->start(live_);
        }
        return task;
    }

    // Starts a coroutine task already made.
    template <class T>
    Task<T> spawn_task(Task<T> task) {
        if (task.core()) task.core()->start(live_);
        return task;
    }

    // Finishes after `d` on the executor's clock.
    Task<void> timer(Duration d);
    TimePoint now() const { return dispatcher_->now(); }

    // Runs `fn` on the UI thread soon (any thread may call this).
    void post(std::function<void()> fn) { dispatcher_->post(std::move(fn)); }

    const std::shared_ptr<Dispatcher>& dispatcher() const { return dispatcher_; }
    // Cancels every task still alive: the App does this when it shuts down.
    void cancel_all();

private:
    std::shared_ptr<Dispatcher> dispatcher_;
    std::shared_ptr<detail::LiveTasks> live_;
};

// How the background pool sizes itself.
struct PoolLimits {
    // Threads started at once for work that finds none idle; they stay for the program's life.
    int core = 4;
    // A job still waiting after this long gets a thread of its own, so that long blocking calls
    // never hold up the rest for more than this.
    Duration grow_after = std::chrono::milliseconds(50);
    // Threads beyond the core leave after this long without work.
    Duration idle_life = std::chrono::seconds(5);
    int max = 512;
};

// Runs closures on a small pool of threads, which grows for jobs that wait too long (many long
// blocking calls, such as network requests, wait side by side without starving the rest) and
// shrinks again once they are done. The result comes back to the UI thread through the task.
class BackgroundExecutor {
public:
    explicit BackgroundExecutor(std::shared_ptr<Dispatcher> dispatcher, PoolLimits limits = {});
    ~BackgroundExecutor();

    template <class F>
    auto spawn(F fn) -> Task<std::invoke_result_t<F&>> {
        using R = std::invoke_result_t<F&>;
        auto core = std::make_shared<detail::ValueCore<R>>();
        std::weak_ptr<detail::ValueCore<R>> weak = core;
        dispatcher_->background_started();
        // The closure runs even when the task is dropped while it waits in line (a request is
        // still sent); only its result is dropped.
        submit([fn = std::move(fn), weak, dispatcher = dispatcher_]() mutable {
            if constexpr (std::is_void_v<R>) {
                fn();
                dispatcher->post_from_background([weak] {
                    if (auto core = weak.lock()) core->finish();
                });
            } else {
                auto result = std::make_shared<R>(fn());
                dispatcher->post_from_background([weak, result] {
                    if (auto core = weak.lock()) {
                        core->set(std::move(*result));
                        core->finish();
                    }
                });
            }
        });
        return Task<R>(std::move(core));
    }

    // Threads of the pool alive now.
    int thread_count() const;

private:
    void submit(std::function<void()> job);

    std::shared_ptr<Dispatcher> dispatcher_;
    std::shared_ptr<detail::ThreadPool> pool_;
};

}  // namespace ui
