#pragma once

#include "api/failure.h"
#include "api/result.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace api {

// At most this many calls of one `each` run at once.
inline constexpr std::size_t kFanOut = 6;

namespace detail {

// The result that stands in the slot of a call that ended abnormally: none, or a failure.
template <class R>
R abandoned() {
    if constexpr (std::is_constructible_v<R, Unexpected<Failure>>) {
        return R(unexpected(Failure("the call ended abnormally")));
    } else {
        static_assert(std::is_default_constructible_v<R>);
        return R{};
    }
}

}  // namespace detail

// Runs the call for every item on threads of its own, in chunks of at most six, and gives the
// results in the order of the items, whatever order the calls end in. Blocks until every thread it
// started has ended, so the call may borrow what it needs. The call must be safe on several
// threads at once.
template <class Call>
auto each(const std::vector<std::string>& items, const Call& call)
    -> std::vector<std::invoke_result_t<const Call&, const std::string&>> {
    using R = std::invoke_result_t<const Call&, const std::string&>;
    std::vector<R> results;
    results.reserve(items.size());
    for (std::size_t start = 0; start < items.size(); start += kFanOut) {
        const std::size_t count = std::min(kFanOut, items.size() - start);
        std::vector<std::optional<R>> slots(count);
        const auto run = [&](std::size_t i) {
            try {
                slots[i].emplace(call(items[start + i]));
            } catch (...) {
                // Calls give failures as values; one that throws anyway keeps its place.
            }
        };
        std::vector<std::thread> threads;
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            try {
                threads.emplace_back(run, i);
            } catch (...) {
                // The system would not start a thread: run this item here instead.
                run(i);
            }
        }
        for (auto& thread : threads) thread.join();
        for (auto& slot : slots) {
            results.push_back(slot ? std::move(*slot) : detail::abandoned<R>());
        }
    }
    return results;
}

}  // namespace api
