#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "api/conversation.h"
#include "tiles/state.h"
#include "ui/div.h"
#include "ui/entity.h"
#include "ui/list.h"

class Velmora;

namespace ui {
class Window;
template <class T>
class Context;
}  // namespace ui

namespace markdown {
class BlockState;
struct Kept;
}  // namespace markdown

// The row model of a pane's transcript.
namespace chat {

struct Loading {};
struct Intro {};
struct Start {};
struct Turn {
    std::uint64_t index = 0;
};
struct Live {
    // The turn the live steps continue: the last turn when it is a reply with no text and no
    // error whose steps begin the live ones, else the turn count (a fold of its own).
    static std::uint64_t fold_index(const std::vector<api::Step>& live,
                                    const std::vector<api::Turn>& turns);
};
struct Lost {};
struct Waiting {};
struct Approval {
    std::string uri;
};
struct Notice {};
struct Pending {
    std::string id;  // clientMessageId of the outgoing message
};

// Rows are equal by variant, and by their payload for turns, approvals and pending messages.
struct Row {
    using Kind =
        std::variant<Loading, Intro, Start, Turn, Live, Lost, Waiting, Approval, Notice, Pending>;
    Kind kind;
    bool operator==(const Row& other) const;
};

// The rows of a transcript in list order. Turn rows always stand together as turns 0, 1, …
// in order, so they are held as a count between the rows before them and the rows after them:
// deriving, storing and comparing the rows costs the same for ten turns as for ten thousand.
class Rows {
public:
    std::vector<Row> head;    // rows before the turns
    std::uint64_t turns = 0;  // turn rows 0 to turns - 1
    std::vector<Row> tail;    // rows after the turns

    std::size_t size() const { return head.size() + turns + tail.size(); }
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t i) const;
    // The turn shown by row i, when it is a turn row.
    std::optional<std::uint64_t> turn_at(std::size_t i) const;
    // The row that shows turn t, when one does.
    std::optional<std::size_t> row_of_turn(std::uint64_t t) const;
    void clear();

    // How many rows `a` and `b` share at their start, and at their end within `room`.
    static std::size_t common_prefix(const Rows& a, const Rows& b);
    static std::size_t common_suffix(const Rows& a, const Rows& b, std::size_t room);

private:
    const Row& edge(std::size_t i) const;  // a row before or after the turns
};

struct Log {
    Log();

    // Marks the rows of turns that changed in place between `before` and `after` for measuring
    // again; turns added or removed at the end are left to the splice of the next layout.
    void replaced(const std::vector<api::Turn>& before, const std::vector<api::Turn>& after);

    // Puts `rows` in place of the rows of the last layout: the items between their common prefix
    // and suffix are replaced by unmeasured ones, the dirty turns inside the prefix (all items
    // after a zoom change) are measured again, and with `apply_scroll` a waiting scroll is made.
    void lay(Rows next, bool apply_scroll);
    // Whether the end of the transcript is in view (or is being followed).
    bool at_latest() const;
    // `element`, sliding in while `key` is younger than `milliseconds` (first seen now, unless
    // seen before); without `may_animate` it is returned unchanged and nothing is recorded.
    ui::AnyElement arrive(const std::string& key, bool may_animate, std::uint64_t milliseconds,
                          ui::Div element) const;

    ui::ListState list;  // follows its end from the start
    Rows rows;
    std::shared_ptr<std::map<std::string, std::chrono::steady_clock::time_point>> arrivals;
    std::shared_ptr<std::map<std::string, ui::Entity<markdown::BlockState>>> blocks;
    std::shared_ptr<tiles::State> tiles;
    // The sizes the live reply's blocks were last drawn at.
    std::shared_ptr<markdown::Kept> live_blocks;
    std::optional<std::pair<std::uint64_t, float>> pending_scroll;
    std::pair<std::uint64_t, std::uint64_t> dirty{0, 0};
    float zoom = 1.0f;
};

// The transcript list view: it draws the transcript of the pane it points at.
class ChatLog {
public:
    ui::WeakEntity<Velmora> pane;
    // The list the pane laid out for this frame: the view is drawn inside the pane's own render,
    // which lays the rows out first and hands their list over.
    ui::ListState list;

    ui::AnyElement render(ui::Window& window, ui::Context<ChatLog>& cx);
};

}  // namespace chat
