#include "ui/executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ui {
namespace detail {

// Threads are added whenever a job arrives and none is idle; they are never joined, so that a
// blocking call still running at shutdown does not hold up the program's exit.
class ThreadPool : public std::enable_shared_from_this<ThreadPool> {
public:
    static constexpr int kMaxThreads = 512;
    // Threads beyond these few leave after a minute without work.
    static constexpr int kKeptThreads = 4;
    static constexpr auto kIdleLife = std::chrono::seconds(60);

    void submit(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        if (idle_ > static_cast<int>(jobs_.size()) - 1 || threads_ >= kMaxThreads) {
            woken_.notify_one();
            return;
        }
        ++threads_;
        std::thread([self = shared_from_this()] { self->work(); }).detach();
    }

    void stop() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(jobs_);
            woken_.notify_all();
        }
    }

    int threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool woken =
                woken_.wait_for(lock, kIdleLife, [&] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (stopping_ || (!woken && threads_ > kKeptThreads)) break;
            if (!woken) continue;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
        --threads_;
    }

    mutable std::mutex mutex_;
    std::condition_variable woken_;
    std::deque<std::function<void()>> jobs_;
    int idle_ = 0, threads_ = 0;
    bool stopping_ = false;
};

}  // namespace detail

ForegroundExecutor::ForegroundExecutor(std::shared_ptr<Dispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)), live_(std::make_shared<detail::LiveTasks>()) {
    live_->dispatcher = dispatcher_;
}

ForegroundExecutor::~ForegroundExecutor() { cancel_all(); }

void ForegroundExecutor::cancel_all() { live_->cancel_all(); }

Task<void> ForegroundExecutor::timer(Duration d) {
    auto core = std::make_shared<detail::ValueCore<void>>();
    std::weak_ptr<detail::ValueCore<void>> weak = core;
    const uint64_t id = dispatcher_->post_at(dispatcher_->now() + d, [weak] {
        if (auto core = weak.lock()) core->finish();
    });
    core->set_on_cancel([dispatcher = std::weak_ptr<Dispatcher>(dispatcher_), id] {
        if (auto d = dispatcher.lock()) d->cancel_timer(id);
    });
    return Task<void>(std::move(core));
}

BackgroundExecutor::BackgroundExecutor(std::shared_ptr<Dispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)), pool_(std::make_shared<detail::ThreadPool>()) {}

BackgroundExecutor::~BackgroundExecutor() { pool_->stop(); }

void BackgroundExecutor::submit(std::function<void()> job) { pool_->submit(std::move(job)); }

int BackgroundExecutor::thread_count() const { return pool_->threads(); }

}  // namespace ui
