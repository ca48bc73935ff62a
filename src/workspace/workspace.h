#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace ui {
class Image;
}

// What the user writes and sends, kept per conversation for one account pane: the drafts of the
// conversations the composer is not bound to, and one outgoing queue per conversation with at most
// one message outstanding. Pure state: nothing is saved and nothing talks to the service.
namespace workspace {

// A thread that the service has not created yet, by a provisional number. Number 0 is a new
// thread not begun; `Workspace::begin` gives it a number from 1 upward.
struct New {
    std::uint64_t number = 0;
    bool operator==(const New&) const = default;
};

// An existing thread, by its record key.
struct Thread {
    std::string rkey;
    bool operator==(const Thread&) const = default;
};

using Target = std::variant<Thread, New>;

// A conversation: an agent and the thread its messages go to.
struct Address {
    std::string agent;
    Target target;

    bool operator==(const Address&) const = default;
    bool is_new() const { return std::holds_alternative<New>(target); }
};

struct AddressHash {
    std::size_t operator()(const Address& address) const;
};

// A picture attached to a message: a shared handle, so copies never copy the pixels.
using Picture = std::shared_ptr<const ui::Image>;

// Unsent composer content. Empty means no bytes of text and no picture; blanks are content.
struct Draft {
    std::string text;
    std::vector<Picture> images;

    bool empty() const { return text.empty() && images.empty(); }
};

// One outgoing message. `id` is made once at submit and sent with every attempt.
struct Delivery {
    std::string id;
    std::string text;
    std::vector<Picture> images;
};

// The outgoing queue of one conversation; it exists only while a message is outstanding.
struct Queue {
    Delivery head;                       // in flight, or failed when `failure` is set
    std::vector<Delivery> waiting;       // first in, first out, behind the head
    std::optional<std::string> failure;  // the reason the head's last attempt failed

    // "Retry", "N queued" or "Sending…".
    std::string status() const;
};

// A saved scroll position of a transcript: an item index and a pixel offset into that item.
struct ScrollOffset {
    std::size_t item = 0;
    float pixels = 0;
    bool operator==(const ScrollOffset&) const = default;
};

struct Confirmed {
    Delivery delivery;             // the message the service accepted
    std::optional<Delivery> next;  // the message to send now, if one waited
};

class Workspace {
public:
    // Gives a new thread not begun (number 0) a fresh provisional number, makes it the current
    // conversation and the fresh thread; any other address comes back unchanged.
    Address begin(Address address);

    // Queues a message; gives it back when it is to be sent now (the conversation had no queue).
    std::optional<Delivery> submit(Address address, Draft draft);

    // The service accepted the head of `from` (the delivery `id`) into the thread `to`. Moves a
    // provisional conversation's composer binding, draft and waiting messages to the real thread.
    std::optional<Confirmed> confirm(const Address& from, const std::string& id, const Address& to);

    // A failed head is in flight again: the copy to send.
    std::optional<Delivery> retry(const Address& address, const std::string& id);

    // Takes a waiting message out of its queue; the head is never cancelled.
    std::optional<Draft> cancel(const Address& address, const std::string& id);

    // Takes a failed head back for editing, only when nothing waits behind it.
    std::optional<Draft> edit_failed(const Address& address, const std::string& id);

    // Binds the composer to `address` (none: to no conversation): stores its present content
    // under the previous conversation and hands back the new one's draft (empty when there is
    // none).
    Draft switch_to(std::optional<Address> address, Draft draft);

    // The queue of a conversation, to show its status or to record a failed send.
    Queue* queue(const Address& address);
    const Queue* queue(const Address& address) const;

    std::optional<Address> current;
    std::unordered_map<Address, Draft, AddressHash> drafts;
    std::unordered_map<Address, Queue, AddressHash> queues;
    std::unordered_map<Address, ScrollOffset, AddressHash> offsets;
    std::unordered_map<std::string, std::string> remembered;  // agent id -> thread record key
    std::uint64_t fresh = 0;    // the provisional thread in view; 0 when none was begun
    std::uint64_t counter = 0;  // the last provisional number given out
};

}  // namespace workspace
