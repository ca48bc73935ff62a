/*
 * Implements the hot-key manager on X11 with passive key grabs on the root window. Registering a
 * chord grabs each fitting keycode under four lock-key states and records the grabs in grabs_. A
 * reader thread collects X events, matches them against grabs_, queues presses and releases, and
 * calls the wake function; try_receive empties the queue from the caller's side. mutex_ guards the
 * grabs, the queue and the wake function between the threads. An eventfd tells the reader to stop
 * when the manager is destroyed.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/hotkey/hotkey.h"

namespace platform::hotkey {
namespace {

// Caps Lock and Num Lock change the modifier state of every press: a chord is grabbed once
// for each combination of them, so that it works whichever is on.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                   XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers that tell chords apart. Masking an event's state with this removes the lock keys
// and mouse buttons.
constexpr uint16_t kChordMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t x_modifiers(uint8_t modifiers) {
    uint16_t mask = 0;
    if (modifiers & Shift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Control) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Alt) mask |= XCB_MOD_MASK_1;
    if (modifiers & Super) mask |= XCB_MOD_MASK_4;
    return mask;
}

bool env_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

class X11Manager final : public Manager {
public:
    // Takes over the connection and the eventfd; the destructor closes both.
    X11Manager(xcb_connection_t* connection, xcb_window_t root, int wake)
        : connection_(connection),
          root_(root),
          wake_(wake),
          symbols_(xcb_key_symbols_alloc(connection)) {
        // Started in the body, when all members the thread uses have been built.
        reader_ = std::thread([this] { read_events(); });
    }

    // The order matters: give up the grabs, wait for the server, stop the reader and join it, and
    // only then free what the reader was using.
    ~X11Manager() override {
        {
            std::lock_guard lock(mutex_);
            for (const auto& [grab, id] : grabs_) ungrab(grab.keycode, grab.modifiers);
            grabs_.clear();
        }
        sync();
        // Makes wake_ readable, which ends the reader's poll.
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        reader_.join();
        close(wake_);
        if (symbols_) xcb_key_symbols_free(symbols_);
        xcb_disconnect(connection_);
    }

    // All or nothing: grabs_ is filled only after every grab has succeeded, and a refusal undoes
    // those made by this call. One keycode needs four grabs, two keycodes eight.
    std::string register_key(const HotKey& key) override {
        std::vector<xcb_keycode_t> codes = keycodes(key.key);
        if (codes.empty()) return "no key on this keyboard types that character";
        const uint16_t modifiers = x_modifiers(key.modifiers);
        std::lock_guard lock(mutex_);
        std::vector<Grab> done;
        for (xcb_keycode_t code : codes) {
            for (uint16_t locks : kLockMasks) {
                const Grab grab{code, static_cast<uint16_t>(modifiers | locks)};
                // The checked form brings the error back to xcb_request_check below instead of
                // into the event queue that the reader drains.
                xcb_void_cookie_t cookie =
                    xcb_grab_key_checked(connection_, 1, root_, grab.modifiers, grab.keycode,
                                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
                    // The server answers a grab with an access error when another client already
                    // holds the same key and modifiers.
                    const bool taken = error->error_code == XCB_ACCESS;
                    std::free(error);
                    for (const Grab& g : done) ungrab(g.keycode, g.modifiers);
                    sync();
                    return taken ? "another program holds this key combination"
                                 : "the X server refused the key grab";
                }
                done.push_back(grab);
            }
        }
        for (const Grab& g : done) grabs_[g] = key.id();
        return {};
    }

    void unregister_key(const HotKey& key) override {
        std::lock_guard lock(mutex_);
        // A chord owns several entries, so the whole map is searched by id; erase returns the next
        // position and keeps the loop valid.
        for (auto it = grabs_.begin(); it != grabs_.end();) {
            if (it->second == key.id()) {
                ungrab(it->first.keycode, it->first.modifiers);
                it = grabs_.erase(it);
            } else {
                ++it;
            }
        }
        sync();
    }

    std::optional<Event> try_receive() override {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        Event event = queue_.front();
        queue_.pop_front();
        return event;
    }

    // Events queued before this call would otherwise go unnoticed until the next one. Here and in
    // take, the function runs with mutex_ held, so it must not call back into this manager: the
    // mutex can't be locked twice by one thread.
    void set_wake(std::function<void()> wake) override {
        std::lock_guard lock(mutex_);
        on_queued_ = std::move(wake);
        if (on_queued_ && !queue_.empty()) on_queued_();
    }

private:
    // The ordering makes this usable as a map key.
    struct Grab {
        xcb_keycode_t keycode;
        uint16_t modifiers;
        auto operator<=>(const Grab&) const = default;
    };

    std::vector<xcb_keycode_t> keycodes(char32_t key) {
        std::vector<xcb_keycode_t> out;
        if (!symbols_) return out;
        // Characters up to U+00FF share their value with the key symbol.
        if (key > 0xff) return out;
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, key)) {
            // The list ends with XCB_NO_SYMBOL and belongs to the caller, hence the free.
            for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) out.push_back(*c);
            std::free(codes);
        }
        return out;
    }

    void ungrab(xcb_keycode_t keycode, uint16_t modifiers) {
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
    }

    // Waits until the server has handled every request sent so far, so that a chord given up
    // here is free for the next program at once.
    void sync() {
        // The server handles a client's requests in order, so a reply to this small query shows
        // that the earlier ones are done. The reply itself isn't needed.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Runs on reader_ until the connection breaks, poll fails or the destructor signals.
    void read_events() {
        pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
        std::vector<xcb_generic_event_t*> batch;
        while (true) {
            // Drains before sleeping, because events xcb has already taken from the socket don't
            // make poll return. Taking them as one batch also lets take look from a release to the
            // press after it.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
                batch.push_back(event);
            take(batch);
            for (xcb_generic_event_t* event : batch) std::free(event);
            batch.clear();
            // xcb_poll_for_event gives null for a broken connection as well as for an empty queue;
            // without this test a broken one could keep the loop spinning.
            if (xcb_connection_has_error(connection_)) return;
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            // The eventfd is never read, so a signal sent before poll starts still ends the loop.
            if (fds[1].revents & POLLIN) return;
        }
    }

    // The top bit of response_type marks events sent by another client and is masked off. Errors
    // have type 0, so they match neither key type and are passed over.
    static const xcb_key_press_event_t* as_key(const xcb_generic_event_t* event, uint8_t type) {
        if (!event || (event->response_type & 0x7f) != type) return nullptr;
        return reinterpret_cast<const xcb_key_press_event_t*>(event);
    }

    void take(const std::vector<xcb_generic_event_t*>& batch) {
        std::lock_guard lock(mutex_);
        const std::size_t before = queue_.size();
        for (size_t i = 0; i < batch.size(); ++i) {
            if (const auto* press = as_key(batch[i], XCB_KEY_PRESS)) {
                // Control+Shift+K with Caps Lock on arrives with state 7; the mask leaves 5, which
                // finds the entry grabbed without lock keys.
                const Grab grab{press->detail, static_cast<uint16_t>(press->state & kChordMask)};
                auto it = grabs_.find(grab);
                if (it == grabs_.end()) continue;
                // Kept by keycode alone, as the release may come with a different modifier state.
                held_[press->detail] = it->second;
                queue_.push_back(Event{it->second, State::Pressed});
            } else if (const auto* release = as_key(batch[i], XCB_KEY_RELEASE)) {
                // Holding the key repeats it as a release and a press at the same instant:
                // that is still one press.
                const auto* next =
                    i + 1 < batch.size() ? as_key(batch[i + 1], XCB_KEY_PRESS) : nullptr;
                // A release and a press of one key, both at time 1000, are a repeat. This ++i and
                // the loop's own step past both, so neither is queued.
                if (next && next->detail == release->detail && next->time == release->time) {
                    ++i;
                    continue;
                }
                // The modifiers may already be up: the release belongs to the press it ends.
                auto it = held_.find(release->detail);
                // No hot-key press is open for this key, so its release is dropped.
                if (it == held_.end()) continue;
                queue_.push_back(Event{it->second, State::Released});
                held_.erase(it);
            }
        }
        // One call for the whole batch, however many events it added; the reader should take
        // events until none is left.
        if (queue_.size() > before && on_queued_) on_queued_();
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    int wake_;
    xcb_key_symbols_t* symbols_;
    std::mutex mutex_;
    std::map<Grab, uint32_t> grabs_;
    std::map<xcb_keycode_t, uint32_t> held_;  // pressed hot keys, by key
    std::deque<Event> queue_;
    std::function<void()> on_queued_;
    std::thread reader_;
};

}  // namespace

Manager::Opened Manager::open() {
    // An X client on Wayland only sees keys while one of its own windows has focus, so a grab
    // there would look done and never fire.
    if (env_set("WAYLAND_DISPLAY")) {
        return {nullptr,
                "this Wayland session offers no global key grab to this program; set the "
                "shortcut in the desktop's keyboard settings"};
    }
    if (!env_set("DISPLAY")) return {nullptr, "no X display (DISPLAY is not set)"};
    int screen_number = 0;
    // Also yields the screen number from DISPLAY: ":0.1" gives 1.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even on failure, and it must still be released.
        xcb_disconnect(connection);
        return {nullptr, std::string("can't connect to the X display ") + std::getenv("DISPLAY")};
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps to the chosen screen; rem reaches 0 when the display has fewer screens than that.
    for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return {nullptr, "the X display has no such screen"};
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        xcb_disconnect(connection);
        return {nullptr, "can't create the hot-key wake-up channel"};
    }
    // From here the manager owns the connection and the eventfd; the earlier failure paths had to
    // release the connection themselves.
    return {std::make_unique<X11Manager>(connection, it.data->root, wake), {}};
}

}  // namespace platform::hotkey
