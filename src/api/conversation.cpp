/*
 * Ties the fields of a thread and of an agent run to their JSON keys, and decides which type a
 * thread item has while it is being read. Each record() returns one table that pairs keys with
 * member pointers and reading rules. Turn has no table of its own: read_into takes the tag from
 * the JSON, marks the Reading as tagged and passes the same JSON to read_variant, which fills the
 * chosen alternative through that alternative's table. Failures are noted in the shared Reading
 * and come back as false.
 */
#include "api/conversation.h"

#include <array>
#include <string_view>

namespace api {

const Record<Step>& Step::record() {
    // A function-local static is built on the first call, and C++ makes concurrent first callers
    // wait for it. The returned reference therefore stays valid until the program exits, and
    // callers can hold it without copying.
    static const Record<Step> r{
        "Step",
        {
            api::text("what", &Step::what, Default),
            api::text("call", &Step::call, Default),
            api::text("where", &Step::where, Default),
            api::step_state("status", &Step::status, Default),
            api::text("output", &Step::output, Default),
        },
    };
    return r;
}

const Record<Waiting>& Waiting::record() {
    static const Record<Waiting> r{
        "Waiting",
        {
            api::text("label", &Waiting::label, Required),
            api::text("tag", &Waiting::tag, Required),
        },
    };
    return r;
}

const Record<KilnJob>& KilnJob::record() {
    static const Record<KilnJob> r{
        "KilnJob",
        {
            api::text("job", &KilnJob::job, Required),
            api::text("computer", &KilnJob::computer, Required),
            api::text("label", &KilnJob::label, Required),
            api::flag("interactive", &KilnJob::interactive, Required),
            api::flag("running", &KilnJob::running, Required),
        },
    };
    return r;
}

// The order of the entries matters as much as the keys, because the array form carries no keys.
// ["you", "hi", "m1"] puts "hi" in text and "m1" in client_message_id; moving an entry would
// silently shift such values to other members.
const Record<TurnYou>& TurnYou::record() {
    static const Record<TurnYou> r{
        api::as_variant,
        "Turn::You",
        {
            api::text("text", &TurnYou::text, Required),
            api::text("clientMessageId", &TurnYou::client_message_id, Default),
            api::text("from", &TurnYou::from, Default),
            api::usize("images", &TurnYou::images, Default),
        },
    };
    return r;
}

// No entry is Required here, not even the text, unlike in the other three variants.
const Record<TurnReply>& TurnReply::record() {
    static const Record<TurnReply> r{
        api::as_variant,
        "Turn::Reply",
        {
            api::text("text", &TurnReply::text, Default),
            api::list("steps", &TurnReply::steps, Default),
            api::usize("calls", &TurnReply::calls, Default),
            api::text("error", &TurnReply::error, Default),
            api::text("errorTone", &TurnReply::error_tone, Default),
        },
    };
    return r;
}

const Record<TurnRoutine>& TurnRoutine::record() {
    static const Record<TurnRoutine> r{
        api::as_variant,
        "Turn::Routine",
        {
            api::text("name", &TurnRoutine::name, Required),
            api::text("goal", &TurnRoutine::goal, Required),
        },
    };
    return r;
}

const Record<TurnTask>& TurnTask::record() {
    static const Record<TurnTask> r{
        api::as_variant,
        "Turn::Task",
        {
            api::text("title", &TurnTask::title, Required),
            api::text("outcome", &TurnTask::outcome, Required),
            api::text("reply", &TurnTask::reply, Required),
        },
    };
    return r;
}

namespace {

// Reads the variant named `index` from the object, or from the elements after the tag.
template <std::size_t I>
bool read_variant(const Json& json, Turn& out, Reading& reading) {
    using Variant = std::variant_alternative_t<I, decltype(Turn::item)>;
    // Drops whatever alternative was held and starts from the member defaults, so nothing of an
    // earlier item leaks in. This happens before reading: after a failure the item already has the
    // new type and may be partly filled.
    auto& variant = out.item.emplace<I>();
    const auto& record = Variant::record();
    if (json.is_object()) return record.read_object(json, variant, reading);
    const auto& elements = json.get_ref<const Json::array_t&>();
    // Element 0 is the tag, so ["task", "T", "done", "ok"] hands over three elements for title,
    // outcome and reply. The array must not be empty, or size() - 1 would wrap around; read_into
    // checks that before calling.
    return record.read_elements(elements.data() + 1, elements.size() - 1, variant, reading);
}

}  // namespace

bool Turn::read_into(const Json& json, Turn& out, Reading& reading) {
    const Json* tag = nullptr;
    if (json.is_object()) {
        const auto found = json.find("kind");
        if (found == json.end()) return reading.missing_field("kind");
        // Points into the caller's JSON without a copy, as does the word below, so both hold only
        // while that JSON lives unchanged.
        tag = &*found;
    } else if (json.is_array()) {
        if (json.empty()) return reading.missing_field("kind");
        tag = &json.front();
    } else {
        return reading.wrong_type(json, "internally tagged enum Turn");
    }
    // Must come before get_ref, which throws when the value is not a string.
    if (!tag->is_string()) return reading.wrong_type(*tag, "variant identifier");
    const auto& word = tag->get_ref<const std::string&>();

    // The flag belongs to the Reading shared with the surrounding read, so the old value is kept
    // and put back whether the variant was read or not. An early return between here and the
    // restore would leave it set for whatever is read next.
    const bool outer_tagged = reading.tagged;
    reading.tagged = true;
    bool read = false;
    // The index must match the position of the type in Turn::item: 0 You, 1 Reply, 2 Routine, 3
    // Task. Reordering that variant without changing these calls would read a word into the wrong
    // type.
    if (word == "you") {
        read = read_variant<0>(json, out, reading);
    } else if (word == "reply") {
        read = read_variant<1>(json, out, reading);
    } else if (word == "routine") {
        read = read_variant<2>(json, out, reading);
    } else if (word == "task") {
        read = read_variant<3>(json, out, reading);
    } else {
        read = reading.fail("unknown variant `" + word +
                            "`, expected one of `you`, `reply`, `routine`, `task`");
    }
    reading.tagged = outer_tagged;
    return read;
}

// The items are of type Turn, which offers read_into in place of a record, so their tag decides
// which fields they have.
const Record<History>& History::record() {
    static const Record<History> r{
        "History",
        {
            api::list("items", &History::items, Required),
            api::text("run", &History::run, ObjectOnly),
            api::record("waiting", &History::waiting, ObjectOnly),
            api::list("kilnJobs", &History::kiln_jobs, Default),
        },
    };
    return r;
}

const Record<Started>& Started::record() {
    static const Record<Started> r{
        "Started",
        {
            api::text("accepted", &Started::accepted, Default),
            api::text("run", &Started::run, Required),
            api::text("thread", &Started::thread, Required),
            api::u64("since", &Started::since, Default),
        },
    };
    return r;
}

// One record serves all kinds of event; only the type is Required, and the members that not every
// event carries are optional.
const Record<RunEvent>& RunEvent::record() {
    static const Record<RunEvent> r{
        "RunEvent",
        {
            api::text("type", &RunEvent::type, Required),
            api::text("id", &RunEvent::id, Default),
            api::record("step", &RunEvent::step, ObjectOnly),
            api::text("tool", &RunEvent::tool, ObjectOnly),
            api::text("arguments", &RunEvent::arguments, ObjectOnly),
            api::text("computer", &RunEvent::computer, ObjectOnly),
            api::text("output", &RunEvent::output, ObjectOnly),
            api::flag("isError", &RunEvent::is_error, Default),
        },
    };
    return r;
}

const Record<RunStatus>& RunStatus::record() {
    static const Record<RunStatus> r{
        "RunStatus",
        {
            api::activity("status", &RunStatus::status, Required),
            api::list("events", &RunStatus::events, Default),
            api::u64("next", &RunStatus::next, Default),
            api::text("partial", &RunStatus::partial, Default),
        },
    };
    return r;
}

}  // namespace api
