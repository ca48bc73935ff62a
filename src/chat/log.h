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
#include "ui/entity.h"
#include "ui/list.h"

class Velmora;

namespace markdown {
class BlockState;
}

// The row model of a pane's transcript.
namespace chat {

struct Loading {};
struct Intro {};
struct Start {};
struct Turn {
    std::uint64_t index = 0;
};
struct Live {};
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
    std::variant<Loading, Intro, Start, Turn, Live, Lost, Waiting, Approval, Notice, Pending> kind;
    bool operator==(const Row& other) const;
};

struct Log {
    Log();

    // Marks the rows of turns that changed in place between `before` and `after` for measuring
    // again; turns added or removed at the end are left to the splice of the next layout.
    void replaced(const std::vector<api::Turn>& before, const std::vector<api::Turn>& after);

    ui::ListState list;  // follows its end from the start
    std::vector<Row> rows;
    std::shared_ptr<std::map<std::string, std::chrono::steady_clock::time_point>> arrivals;
    std::shared_ptr<std::map<std::string, ui::Entity<markdown::BlockState>>> blocks;
    std::shared_ptr<tiles::State> tiles;
    std::optional<std::pair<std::uint64_t, float>> pending_scroll;
    std::pair<std::uint64_t, std::uint64_t> dirty{0, 0};
    float zoom = 1.0f;
};

// The transcript list view: it draws the transcript of the pane it points at.
class ChatLog {
public:
    ui::WeakEntity<Velmora> pane;
};

}  // namespace chat
