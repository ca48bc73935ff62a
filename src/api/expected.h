#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace api {

// The failure side of an Expected, so that a value and a failure of the same type stay apart.
template <class E>
struct Unexpected {
    E error;
};

template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& error) {
    return {std::forward<E>(error)};
}

// A value or the failure that kept it from being made. Failures are values: nothing here throws.
// Asking for the side that is not there is a broken precondition: it asserts in debug builds.
template <class T, class E>
class [[nodiscard]] Expected {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
        (!std::is_same_v<std::remove_cvref_t<U>, Expected>)Expected(U&& value)
        : state_(std::in_place_index<0>, std::forward<U>(value)) {}

    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return checked_value(); }
    const T& value() const& { return const_cast<Expected*>(this)->checked_value(); }
    T&& value() && { return std::move(checked_value()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return checked_error(); }
    const E& error() const& { return const_cast<Expected*>(this)->checked_error(); }
    E&& error() && { return std::move(checked_error()); }

private:
    T& checked_value() {
        assert(has_value());
        return std::get<0>(state_);
    }
    E& checked_error() {
        assert(!has_value());
        return std::get<1>(state_);
    }

    std::variant<T, E> state_;
};

// Success without a value, or a failure.
template <class E>
class [[nodiscard]] Expected<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Expected() = default;
    template <class G>
    requires std::is_constructible_v<E, G&&> Expected(Unexpected<G> failure)
        : failure_(std::move(failure.error)) {}

    bool has_value() const { return !failure_.has_value(); }
    explicit operator bool() const { return has_value(); }

    E& error() & {
        assert(failure_);
        return *failure_;
    }
    const E& error() const& {
        assert(failure_);
        return *failure_;
    }
    E&& error() && {
        assert(failure_);
        return std::move(*failure_);
    }

private:
    std::optional<E> failure_;
};

}  // namespace api
