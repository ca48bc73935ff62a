#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ui/dispatcher.h"
#include "ui/task.h"

// A channel between threads: any number of senders, one receiver. A bounded channel makes a
// sender wait while it is full. When every sender is gone the receiver reads what is left and
// then finds the channel closed; when the receiver is gone a send fails at once.
namespace voice::capture {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct Shared {
    std::mutex m;
    std::condition_variable changed;
    std::deque<T> items;
    std::size_t capacity = 0;  // 0: unbounded
    std::size_t senders = 1;
    bool receiver = true;
    // Called, without the lock held, after an item arrived or the last sender went.
    std::function<void()> wake;

    void woken(std::unique_lock<std::mutex>& lock) {
        std::function<void()> w = wake;
        lock.unlock();
        changed.notify_all();
        if (w) w();
    }
};

}  // namespace detail

template <class T>
class Sender {
public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Sender(const Sender& other) : shared_(other.shared_) {
        if (shared_) {
            std::lock_guard lock(shared_->m);
            ++shared_->senders;
        }
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { reset(); }

    // Sends `item`, waiting while a bounded channel is full; false when the receiver is gone.
    bool send(T item) {
        if (!shared_) return false;
        std::unique_lock lock(shared_->m);
        shared_->changed.wait(lock, [&] {
            return !shared_->receiver || shared_->capacity == 0 ||
                   shared_->items.size() < shared_->capacity;
        });
        if (!shared_->receiver) return false;
        shared_->items.push_back(std::move(item));
        shared_->woken(lock);
        return true;
    }

    void reset() {
        if (auto shared = std::exchange(shared_, nullptr)) {
            std::unique_lock lock(shared->m);
            if (--shared->senders == 0) shared->woken(lock);
        }
    }

private:
    std::shared_ptr<detail::Shared<T>> shared_;
};

enum class Wait : std::uint8_t { Item, TimedOut, Closed };

template <class T>
class Receiver {
public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            reset();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    ~Receiver() { reset(); }

    // The next item without waiting; none when the channel is empty (or closed).
    std::optional<T> try_recv() {
        if (!shared_) return std::nullopt;
        std::unique_lock lock(shared_->m);
        return take(lock);
    }

    // Waits up to `timeout` for an item, which then lands in `into`.
    Wait recv_for(std::chrono::milliseconds timeout, std::optional<T>& into) {
        if (!shared_) return Wait::Closed;
        std::unique_lock lock(shared_->m);
        shared_->changed.wait_for(lock, timeout,
                                  [&] { return !shared_->items.empty() || shared_->senders == 0; });
        if ((into = take(lock))) return Wait::Item;
        return shared_->senders == 0 ? Wait::Closed : Wait::TimedOut;
    }

    // Every sender is gone and nothing is left to read.
    bool closed() const {
        if (!shared_) return true;
        std::lock_guard lock(shared_->m);
        return shared_->senders == 0 && shared_->items.empty();
    }

    // Finishes on the UI thread once an item is waiting or the channel is closed (at once when
    // one of them holds already). `dispatcher` runs the wake-up; it may be called from the
    // sending thread.
    ui::Task<void> readable(std::shared_ptr<ui::Dispatcher> dispatcher) {
        auto core = std::make_shared<ui::detail::ValueCore<void>>();
        if (!shared_) {
            core->finish();
            return ui::Task<void>(std::move(core));
        }
        std::unique_lock lock(shared_->m);
        if (!shared_->items.empty() || shared_->senders == 0) {
            shared_->wake = nullptr;
            core->finish();
        } else {
            shared_->wake = [dispatcher = std::move(dispatcher),
                             weak = std::weak_ptr<ui::detail::ValueCore<void>>(core)] {
                dispatcher->post([weak] {
                    if (auto c = weak.lock(); c && !c->done()) c->finish();
                });
            };
        }
        return ui::Task<void>(std::move(core));
    }

    void reset() {
        if (auto shared = std::exchange(shared_, nullptr)) {
            std::unique_lock lock(shared->m);
            shared->receiver = false;
            shared->items.clear();
            shared->wake = nullptr;
            lock.unlock();
            shared->changed.notify_all();
        }
    }

private:
    std::optional<T> take(std::unique_lock<std::mutex>&) {
        if (shared_->items.empty()) return std::nullopt;
        T item = std::move(shared_->items.front());
        shared_->items.pop_front();
        shared_->changed.notify_all();  // a slot came free
        return item;
    }

    std::shared_ptr<detail::Shared<T>> shared_;
};

// A channel of at most `capacity` waiting items (0: unbounded).
template <class T>
std::pair<Sender<T>, Receiver<T>> channel(std::size_t capacity) {
    auto shared = std::make_shared<detail::Shared<T>>();
    shared->capacity = capacity;
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace voice::capture
