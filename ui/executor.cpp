#include "ui/executor.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace ui {
namespace detail {

// Jobs go to an idle thread, else to a new one up to the core count, else wait in line. A
// watcher, alive only while jobs wait with no thread free, gives each job that has waited
// `grow_after` a thread of its own. Threads are never joined, so that a blocking call still
// running at shutdown does not hold up the program's exit.
class ThreadPool : public std::enable_shared_from_this<ThreadPool> {
public:
    explicit ThreadPool(PoolLimits limits) : limits_(limits) {}

    void submit(std::function<void()> job) {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back({std::move(job), Clock::now()});
        if (idle_ >= static_cast<int>(jobs_.size())) {
            woken_.notify_one();
        } else if (threads_ < limits_.core) {
            start_worker();
        } else if (!watching_ && threads_ < limits_.max) {
            watching_ = true;
            std::thread([self = shared_from_this()] { self->watch(); }).detach();
        }
    }

    void stop() {
        std::deque<Job> dropped;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            dropped.swap(jobs_);
            woken_.notify_all();
            watcher_.notify_all();
        }
    }

    int threads() const {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    struct Job {
        std::function<void()> run;
        TimePoint queued;
    };

    // A new thread counts as idle from the start, so that jobs queued before it runs are its.
    void start_worker() {
        ++threads_;
        ++idle_;
        std::thread([self = shared_from_this()] { self->work(); }).detach();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            const auto ready = [&] { return stopping_ || !jobs_.empty(); };
            if (threads_ <= limits_.core) {
                woken_.wait(lock, ready);
            } else if (!woken_.wait_for(lock, limits_.idle_life, ready)) {
                if (threads_ > limits_.core) break;
                continue;
            }
            if (stopping_) break;
            --idle_;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job.run();
            job.run = nullptr;
            lock.lock();
            ++idle_;
        }
        --idle_;
        --threads_;
    }

    void watch() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // The first `idle_` jobs in line are taken by the threads free now.
            const auto waiting = static_cast<std::size_t>(idle_);
            if (jobs_.size() <= waiting || threads_ >= limits_.max) break;
            const TimePoint now = Clock::now();
            int overdue = 0;
            for (std::size_t i = waiting; i < jobs_.size(); ++i) {
                if (now - jobs_[i].queued >= limits_.grow_after) ++overdue;
            }
            if (overdue == 0) {
                watcher_.wait_until(lock, jobs_[waiting].queued + limits_.grow_after);
                continue;
            }
            for (int i = 0; i < overdue && threads_ < limits_.max; ++i) start_worker();
        }
        watching_ = false;
    }

    const PoolLimits limits_;
    mutable std::mutex mutex_;
    std::condition_variable woken_, watcher_;
    std::deque<Job> jobs_;
    int idle_ = 0, threads_ = 0;
    bool watching_ = false, stopping_ = false;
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

BackgroundExecutor::BackgroundExecutor(std::shared_ptr<Dispatcher> dispatcher, PoolLimits limits)
    : dispatcher_(std::move(dispatcher)), pool_(std::make_shared<detail::ThreadPool>(limits)) {}

BackgroundExecutor::~BackgroundExecutor() { pool_->stop(); }

void BackgroundExecutor::submit(std::function<void()> job) { pool_->submit(std::move(job)); }

int BackgroundExecutor::thread_count() const { return pool_->threads(); }

}  // namespace ui
