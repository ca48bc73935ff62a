#pragma once

// The records of the agents pane, of one web tile and of an offer of a newer version.

#include "api/record.h"
#include "state/activity.h"

#include <optional>
#include <string>
#include <vector>

namespace api {

// One recent thread of an agent.
struct MessengerThread {
    std::string rkey;
    std::string name;
    std::string when;

    static const Record<MessengerThread>& record();
    bool operator==(const MessengerThread&) const = default;
};

// One agent's row. A fresh list of rows equal to the one held is dropped, so equality covers
// every field, the recent threads included.
struct MessengerRow {
    std::string name;   // the agent's id; read markers are keyed by it
    std::string label;  // the agent's display label
    std::string handle;
    state::Activity state = state::Activity::Quiet;
    std::string line;
    std::optional<std::string> when;
    std::optional<std::string> avatar;  // a path on the service
    std::optional<std::string> thread;  // the thread of the row's latest activity
    // With `thread`, the marker of unread activity: the read marker is thread + "/" + incoming.
    std::optional<std::string> incoming;
    std::vector<MessengerThread> threads;

    static const Record<MessengerRow>& record();
    bool operator==(const MessengerRow&) const = default;
};

// The content of the agents pane.
struct Messenger {
    bool on = false;  // whether the agents pane is switched on for the account
    std::vector<MessengerRow> rows;

    static const Record<Messenger>& record();
    bool operator==(const Messenger&) const = default;
};

// One web tile.
struct Tile {
    std::string name;
    float height = 0;  // as the service gives it; negative and fractional heights are kept
    std::string html;

    static const Record<Tile>& record();
    bool operator==(const Tile&) const = default;
};

// An offer of a newer version of the program.
struct Update {
    std::string version;
    std::string url;  // a path under the service's base URL
    std::string label;
    std::string detail;

    static const Record<Update>& record();
    bool operator==(const Update&) const = default;
};

}  // namespace api
