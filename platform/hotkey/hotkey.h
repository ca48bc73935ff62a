#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::hotkey {

// Modifier keys of a hot key, combined with |. There is no Command key here: a chord written
// with Command elsewhere uses Control on Linux.
enum Modifier : uint8_t {
    Shift = 1 << 0,
    Control = 1 << 1,
    Alt = 1 << 2,
    Super = 1 << 3,
};

// A chord: modifiers and one key, the key named by the character it types without modifiers
// (' ' is the space bar, 'k' the K key).
struct HotKey {
    uint8_t modifiers = 0;
    char32_t key = U' ';

    // The id events of this hot key carry.
    uint32_t id() const { return (static_cast<uint32_t>(modifiers) << 24) | (key & 0xffffff); }
    bool operator==(const HotKey&) const = default;
};

enum class State { Pressed, Released };

struct Event {
    uint32_t id = 0;
    State state = State::Pressed;
    bool operator==(const Event&) const = default;
};

// Registers system-wide hot keys and queues their presses and releases, in the order they were
// made, until they are taken with `try_receive`. Works while other programs are in front.
class Manager {
public:
    // A manager, or why the system offers none (no display, a desktop without key grabs).
    struct Opened {
        std::unique_ptr<Manager> manager;
        std::string error;
    };
    static Opened open();

    virtual ~Manager() = default;

    // Grabs the chord for this program. Empty when done; otherwise why not, e.g. when another
    // program holds it. A failed registration leaves nothing grabbed.
    virtual std::string register_key(const HotKey& key) = 0;
    // Releases a registered chord; unknown chords are ignored.
    virtual void unregister_key(const HotKey& key) = 0;

    // The oldest queued event, without waiting; nothing when none is queued.
    virtual std::optional<Event> try_receive() = 0;
    // Calls `wake`, on the service's own thread, each time it queues events (at once when some
    // are queued already), so that a reader need not look while none come.
    virtual void set_wake(std::function<void()> wake) = 0;
};

}  // namespace platform::hotkey
