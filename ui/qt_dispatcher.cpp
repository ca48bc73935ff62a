#include <deque>
#include <map>
#include <mutex>

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include "ui/dispatcher.h"

namespace ui {
namespace {

// Closures posted from any thread run from Qt's event loop; timers share one QTimer armed for
// the earliest deadline.
class QtDispatcher : public Dispatcher {
public:
    QtDispatcher() : target_(std::make_unique<QObject>()), timer_(std::make_unique<QTimer>()) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { fire_timers(); });
    }
    ~QtDispatcher() override { shut_down(); }

    void post(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        if (!target_) return;
        ready_.push_back(std::move(fn));
        if (scheduled_) return;
        scheduled_ = true;
        QMetaObject::invokeMethod(
            target_.get(), [this] { run_ready(); }, Qt::QueuedConnection);
    }

    TimePoint now() const override { return Clock::now(); }

    uint64_t post_at(TimePoint when, std::function<void()> fn) override {
        const uint64_t id = next_timer_++;
        if (!target_) return id;
        timers_.emplace(std::make_pair(when, id), std::move(fn));
        arm();
        return id;
    }

    void cancel_timer(uint64_t id) override {
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->first.second == id) {
                timers_.erase(it);
                break;
            }
        }
        arm();
    }

    void shut_down() override {
        std::deque<std::function<void()>> ready;
        std::unique_ptr<QObject> target;
        {
            std::lock_guard lock(mutex_);
            ready.swap(ready_);
            target = std::move(target_);
        }
        // Qt objects go now, on the UI thread: the last owner of the dispatcher may be a
        // background thread handing back a result.
        timer_.reset();
        auto timers = std::move(timers_);
        timers_.clear();
    }

private:
    // One closure per turn of the event loop, the next one queued before it runs: a closure that
    // opens a nested loop (a modal dialog) does not hold up those after it.
    void run_ready() {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (ready_.empty() || !target_) {
                scheduled_ = false;
                return;
            }
            fn = std::move(ready_.front());
            ready_.pop_front();
            if (ready_.empty()) {
                scheduled_ = false;
            } else {
                QMetaObject::invokeMethod(
                    target_.get(), [this] { run_ready(); }, Qt::QueuedConnection);
            }
        }
        fn();
    }

    void fire_timers() {
        const TimePoint now = Clock::now();
        while (!timers_.empty() && timers_.begin()->first.first <= now) {
            std::function<void()> fn = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            fn();
        }
        arm();
    }

    void arm() {
        if (!timer_ || !target_) return;
        if (timers_.empty()) {
            timer_->stop();
            return;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
            timers_.begin()->first.first - Clock::now());
        timer_->start(static_cast<int>(std::max<int64_t>(0, wait.count())));
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> ready_;
    bool scheduled_ = false;
    std::unique_ptr<QObject> target_;
    std::unique_ptr<QTimer> timer_;
    std::map<std::pair<TimePoint, uint64_t>, std::function<void()>> timers_;
    uint64_t next_timer_ = 1;
};

}  // namespace

std::shared_ptr<Dispatcher> make_qt_dispatcher() { return std::make_shared<QtDispatcher>(); }

}  // namespace ui
