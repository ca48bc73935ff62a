#pragma once

// The records behind an agent's pages: the model picker, memory blocks and routines.

#include "api/json.h"
#include "api/record.h"
#include "state/activity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// One model on offer.
struct PickerModel {
    std::string provider;
    std::string id;
    std::string name;
    std::optional<std::string> reasoning;  // the reasoning level, when the model has one
    std::vector<std::string> levels;       // the reasoning levels it offers

    static const Record<PickerModel>& record();
    bool operator==(const PickerModel&) const = default;
};

// A captioned group of models.
struct PickerGroup {
    std::string label;
    std::vector<PickerModel> models;

    static const Record<PickerGroup>& record();
    bool operator==(const PickerGroup&) const = default;
};

// The model an agent uses now, and those on offer.
struct Picker {
    PickerModel current;
    std::vector<PickerGroup> groups;

    static const Record<Picker>& record();
    bool operator==(const Picker&) const = default;
};

// One memory block of an agent.
struct MemoryBlock {
    std::string label;
    std::string description;
    std::string value;
    std::uint64_t limit = 0;  // the block's size limit
    bool read_only = false;
    bool pinned = false;

    static const Record<MemoryBlock>& record();
    bool operator==(const MemoryBlock&) const = default;
};

// A routine's definition.
struct RoutineValue {
    std::string name;
    std::string goal;
    bool enabled = false;
    // Kept whole; any value but null counts as a trigger (false, 0 and {} included).
    std::optional<Json> trigger;

    static const Record<RoutineValue>& record();
    bool operator==(const RoutineValue&) const = default;
};

// A routine's most recent run.
struct LastRun {
    std::string thread;
    std::string created_at;
    state::Activity status = state::Activity::Quiet;

    static const Record<LastRun>& record();
    bool operator==(const LastRun&) const = default;
};

struct Routine {
    std::string rkey;
    std::string when;  // text shown with the routine
    RoutineValue value;
    std::optional<LastRun> last_run;

    static const Record<Routine>& record();
    bool operator==(const Routine&) const = default;
};

}  // namespace api
