/*
 * Tracks drafts and outgoing messages per conversation. `submit` either hands a message out for
 * sending or lines it up behind the outstanding one; `confirm` removes the accepted head and hands
 * out the next. A failed head blocks its queue until `retry` sends it again or `edit_failed` takes
 * it back. When a new thread becomes real, `confirm` moves its state from the provisional address
 * to the real one.
 */
#include "workspace/workspace.h"

#include "platform/uuid.h"

namespace workspace {

namespace {

// The id is dropped, so an edited message gets a new one when it is submitted again.
Draft draft_of(Delivery&& delivery) {
    return {std::move(delivery.text), std::move(delivery.images)};
}

}  // namespace

std::size_t AddressHash::operator()(const Address& address) const {
    std::size_t seed = std::hash<std::string>{}(address.agent);
    // Hashes just the fields that equality compares, as the maps need: equal addresses must give
    // equal hashes.
    const std::size_t target = std::visit(
        [](const auto& t) -> std::size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(t)>, Thread>) {
                return std::hash<std::string>{}(t.rkey);
            } else {
                return std::hash<std::uint64_t>{}(t.number) ^ 0x9e3779b97f4a7c15ull;
            }
        },
        address.target);
    return seed ^ (target + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

std::string Queue::status() const {
    // A failure outranks the count: a failed head with two messages behind it shows "Retry", not
    // "2 queued".
    if (failure) return "Retry";
    if (!waiting.empty()) return std::to_string(waiting.size()) + " queued";
    return "Sending\u2026";
}

Address Workspace::begin(Address address) {
    const auto* fresh_thread = std::get_if<New>(&address.target);
    if (!fresh_thread || fresh_thread->number != 0) return address;
    // Incremented before use, so the first number is 1 and 0 keeps meaning not begun.
    ++counter;
    fresh = counter;
    address.target = New{counter};
    // The caller has taken the composer's content, so the previous binding keeps no draft.
    current = address;
    return address;
}

std::optional<Delivery> Workspace::submit(Address address, Draft draft) {
    Delivery delivery{platform::uuid_v4_text(), std::move(draft.text), std::move(draft.images)};
    if (auto found = queues.find(address); found != queues.end()) {
        // This also holds behind a failed head: the new message waits and does not overtake it.
        found->second.waiting.push_back(std::move(delivery));
        return std::nullopt;
    }
    // The queue keeps its own copy of the head, which `retry` hands out again with the same id.
    queues.emplace(std::move(address), Queue{delivery, {}, std::nullopt});
    return delivery;
}

std::optional<Confirmed> Workspace::confirm(const Address& from, const std::string& id,
                                            const Address& to) {
    auto found = queues.find(from);
    // A late or repeated answer names an id that is no longer the head and changes nothing.
    if (found == queues.end() || found->second.head.id != id || from.agent != to.agent) {
        return std::nullopt;
    }
    // A message sent to an existing thread stays in that thread.
    if (!from.is_new() && to != from) return std::nullopt;

    // Both parts are moved out first, because `erase` destroys the queue.
    Delivery confirmed = std::move(found->second.head);
    std::vector<Delivery> kept = std::move(found->second.waiting);
    queues.erase(found);

    if (to != from) {
        // Rebound before the draft is placed, since `keep_here` below looks at `current`.
        if (current == from) current = to;
        if (auto draft = drafts.find(from); draft != drafts.end()) {
            Draft moved = std::move(draft->second);
            drafts.erase(draft);
            // The real thread's own draft, or the composer bound to it, wins.
            const bool keep_here = current == to || drafts.contains(to);
            drafts.insert_or_assign(keep_here ? from : to, std::move(moved));
        }
        if (auto target = queues.find(to); target != queues.end()) {
            auto& behind = target->second.waiting;
            // If `to` has head X and Y waiting, and B and C come over, the order becomes X, B, C,
            // Y. X is still outstanding, so clearing `kept` makes the result carry no next
            // message.
            behind.insert(behind.begin(), std::make_move_iterator(kept.begin()),
                          std::make_move_iterator(kept.end()));
            kept.clear();
        }
    }

    // No queue is recreated here, so the next `submit` to this conversation is sent at once.
    if (kept.empty()) return Confirmed{std::move(confirmed), std::nullopt};
    Delivery next = std::move(kept.front());
    kept.erase(kept.begin());
    queues.insert_or_assign(to, Queue{next, std::move(kept), std::nullopt});
    return Confirmed{std::move(confirmed), std::move(next)};
}

std::optional<Delivery> Workspace::retry(const Address& address, const std::string& id) {
    Queue* q = queue(address);
    if (!q || q->head.id != id || !q->failure) return std::nullopt;
    // Clearing the failure makes a second `retry` return nothing while the head is in flight.
    q->failure.reset();
    return q->head;
}

std::optional<Draft> Workspace::cancel(const Address& address, const std::string& id) {
    Queue* q = queue(address);
    if (!q) return std::nullopt;
    for (auto it = q->waiting.begin(); it != q->waiting.end(); ++it) {
        if (it->id != id) continue;
        Draft draft = draft_of(std::move(*it));
        q->waiting.erase(it);
        return draft;
    }
    return std::nullopt;
}

std::optional<Draft> Workspace::edit_failed(const Address& address, const std::string& id) {
    auto found = queues.find(address);
    if (found == queues.end()) return std::nullopt;
    Queue& q = found->second;
    if (q.head.id != id || !q.failure || !q.waiting.empty()) return std::nullopt;
    Draft draft = draft_of(std::move(q.head));
    queues.erase(found);
    return draft;
}

Draft Workspace::switch_to(std::optional<Address> address, Draft draft) {
    // Stored before the lookup below, so switching to the same address hands the content straight
    // back.
    if (auto previous = std::exchange(current, std::nullopt); previous && !draft.empty()) {
        drafts.insert_or_assign(std::move(*previous), std::move(draft));
    }
    current = address;
    if (!address) return {};
    auto found = drafts.find(*address);
    if (found == drafts.end()) return {};
    Draft restored = std::move(found->second);
    // The bound conversation's draft lives in the composer, so its entry leaves the map.
    drafts.erase(found);
    return restored;
}

Queue* Workspace::queue(const Address& address) {
    auto found = queues.find(address);
    return found == queues.end() ? nullptr : &found->second;
}

const Queue* Workspace::queue(const Address& address) const {
    auto found = queues.find(address);
    return found == queues.end() ? nullptr : &found->second;
}

}  // namespace workspace
