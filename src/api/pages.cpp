/*
 * Builds the tables that map JSON keys to the members of the picker, memory block and routine
 * records. The records nest: a picker holds a model and groups of models, and a routine holds its
 * value and last run, each with a table of its own. Each table is a static made on the first call
 * and shared by later ones.
 */
#include "api/pages.h"

namespace api {

const Record<PickerModel>& PickerModel::record() {
    static const Record<PickerModel> r{
        "PickerModel",
        {
            api::text("provider", &PickerModel::provider, Default),
            api::text("id", &PickerModel::id, Default),
            api::text("name", &PickerModel::name, Default),
            api::text("reasoning", &PickerModel::reasoning, Default),
            api::list("levels", &PickerModel::levels, Default),
        },
    };
    return r;
}

const Record<PickerGroup>& PickerGroup::record() {
    static const Record<PickerGroup> r{
        "PickerGroup",
        {
            api::text("label", &PickerGroup::label, Required),
            api::list("models", &PickerGroup::models, Required),
        },
    };
    return r;
}

const Record<Picker>& Picker::record() {
    // The api:: prefix is needed on record below: inside a member function the plain name finds
    // the class's own static record() instead of the helper.
    static const Record<Picker> r{
        "Picker",
        {
            api::record("current", &Picker::current, Required),
            api::list("groups", &Picker::groups, Default),
        },
    };
    return r;
}

const Record<MemoryBlock>& MemoryBlock::record() {
    static const Record<MemoryBlock> r{
        "MemoryBlock",
        {
            api::text("label", &MemoryBlock::label, Required),
            api::text("description", &MemoryBlock::description, Default),
            api::text("value", &MemoryBlock::value, Default),
            api::u64("limit", &MemoryBlock::limit, Default),
            api::flag("readOnly", &MemoryBlock::read_only, Default),
            api::flag("pinned", &MemoryBlock::pinned, Default),
        },
    };
    return r;
}

// trigger is held as JSON in an optional, whatever its type; Client::routines leaves out a routine
// whose trigger is unset.
const Record<RoutineValue>& RoutineValue::record() {
    static const Record<RoutineValue> r{
        "RoutineValue",
        {
            api::text("name", &RoutineValue::name, Default),
            api::text("goal", &RoutineValue::goal, Default),
            api::flag("enabled", &RoutineValue::enabled, Default),
            api::any_json("trigger", &RoutineValue::trigger, Default),
        },
    };
    return r;
}

const Record<LastRun>& LastRun::record() {
    static const Record<LastRun> r{
        "LastRun",
        {
            api::text("thread", &LastRun::thread, Default),
            api::text("createdAt", &LastRun::created_at, Default),
            api::activity("status", &LastRun::status, Default),
        },
    };
    return r;
}

// rkey and value are marked Required, while every member inside value is marked Default.
// Client::routines skips an element that fails to read, so a bad entry costs only itself.
const Record<Routine>& Routine::record() {
    static const Record<Routine> r{
        "Routine",
        {
            api::text("rkey", &Routine::rkey, Required),
            api::text("when", &Routine::when, Default),
            api::record("value", &Routine::value, Required),
            api::record("lastRun", &Routine::last_run, Default),
        },
    };
    return r;
}

}  // namespace api
