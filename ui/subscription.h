#pragma once

#include <memory>

namespace ui {

namespace detail {
struct ListenerFlag {
    bool active = true;
};
}  // namespace detail

// Keeps a link (an observer, a subscription, a handler) alive: dropping it ends the link;
// `detach()` leaves the link in place for as long as the subscriber lives.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<detail::ListenerFlag> flag) : flag_(std::move(flag)) {}
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            end();
            flag_ = std::move(other.flag_);
        }
        return *this;
    }
    ~Subscription() { end(); }

    void detach() { flag_.reset(); }

private:
    void end() {
        if (auto flag = flag_.lock()) flag->active = false;
        flag_.reset();
    }
    std::weak_ptr<detail::ListenerFlag> flag_;
};

}  // namespace ui
