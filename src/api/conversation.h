#pragma once

// The records of a thread and of an agent run: a thread's items, the answer to a sent message and
// the answer to a run poll.

#include "api/record.h"
#include "state/activity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace api {

// One step of an agent's work: a tool call and its outcome.
struct Step {
    std::string what;  // what the step does, in words
    std::string call;  // the command, path, query or address it used
    std::string where;
    state::StepState status = state::StepState::Done;
    std::optional<std::string> output;
    // Not part of the JSON form: the id of the run event that started a live step, by which later
    // events find it. Reading leaves it empty.
    std::string id;

    static const Record<Step>& record();
    bool operator==(const Step&) const = default;
};

// What a thread waits for.
struct Waiting {
    std::string label;
    std::string tag;

    static const Record<Waiting>& record();
    bool operator==(const Waiting&) const = default;
};

// A job of the companion application Kiln that belongs to the thread.
struct KilnJob {
    std::string job;
    std::string computer;
    std::string label;
    bool interactive = false;
    bool running = false;

    static const Record<KilnJob>& record();
    bool operator==(const KilnJob&) const = default;
};

// The four variants of a thread item, named `Turn::You`, `Turn::Reply`, `Turn::Routine` and
// `Turn::Task`. A message of the user:
struct TurnYou {
    std::string text;
    std::optional<std::string> client_message_id;  // the id the message was sent with
    std::optional<std::string> from;
    std::uint64_t images = 0;  // how many pictures came with it

    static const Record<TurnYou>& record();
    bool operator==(const TurnYou&) const = default;
};

// An answer of the agent (Markdown), with the steps it took.
struct TurnReply {
    std::string text;
    std::vector<Step> steps;
    std::uint64_t calls = 0;
    std::optional<std::string> error;
    std::optional<std::string> error_tone;

    static const Record<TurnReply>& record();
    bool operator==(const TurnReply&) const = default;
};

struct TurnRoutine {
    std::string name;
    std::string goal;

    static const Record<TurnRoutine>& record();
    bool operator==(const TurnRoutine&) const = default;
};

struct TurnTask {
    std::string title;
    std::string outcome;
    std::string reply;

    static const Record<TurnTask>& record();
    bool operator==(const TurnTask&) const = default;
};

// One item of a thread, named by its "kind": "you", "reply", "routine" or "task".
struct Turn {
    using You = TurnYou;
    using Reply = TurnReply;
    using Routine = TurnRoutine;
    using Task = TurnTask;

    std::variant<You, Reply, Routine, Task> item;

    const You* you() const { return std::get_if<You>(&item); }
    const Reply* reply() const { return std::get_if<Reply>(&item); }
    const Routine* routine() const { return std::get_if<Routine>(&item); }
    const Task* task() const { return std::get_if<Task>(&item); }

    // Object form: the member "kind" anywhere, then the variant's fields by key. Array form: the
    // variant's word first, then its fields in order.
    static bool read_into(const Json& json, Turn& out, Reading& reading);
    bool operator==(const Turn&) const = default;
};

// The items of one thread.
struct History {
    std::vector<Turn> items;
    std::optional<std::string> run;  // a run still working in this thread
    std::optional<Waiting> waiting;
    std::vector<KilnJob> kiln_jobs;

    static const Record<History>& record();
    bool operator==(const History&) const = default;
};

// The answer to a sent message.
struct Started {
    std::string accepted;
    std::string run;          // the run that answers the message
    std::string thread;       // the thread it went to (for a new thread, its new key)
    std::uint64_t since = 0;  // the event cursor to poll the run from

    static const Record<Started>& record();
    bool operator==(const Started&) const = default;
};

// One event of a run. A tool call and its result share the id.
struct RunEvent {
    std::string type;
    std::string id;
    std::optional<Step> step;
    std::optional<std::string> tool;
    std::optional<std::string> arguments;  // the tool call's arguments as JSON text
    std::optional<std::string> computer;
    std::optional<std::string> output;
    bool is_error = false;

    static const Record<RunEvent>& record();
    bool operator==(const RunEvent&) const = default;
};

// One poll of a run.
struct RunStatus {
    state::Activity status = state::Activity::Quiet;  // running while the run goes on
    std::vector<RunEvent> events;
    std::uint64_t next = 0;              // the cursor of the next poll
    std::optional<std::string> partial;  // the reply so far; none counts as empty

    static const Record<RunStatus>& record();
    bool operator==(const RunStatus&) const = default;
};

}  // namespace api
