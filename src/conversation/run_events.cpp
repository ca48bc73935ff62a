/*
 * Turns one poll of a run into changes to its live steps. One pass over the events works out what
 * the caller has to refresh, a second changes the steps in order, and the partial reply is
 * compared and stored last. Steps are found by event id, so a call, its approval, the decision and
 * the result all act on one step. The state lives in the Run passed in.
 */
#include "conversation/run_events.h"

#include <algorithm>

#include "api/json.h"
#include "work/steps.h"

namespace conversation {

namespace {

constexpr std::size_t kIntentionLimit = 160;
constexpr std::size_t kCallLimit = 120;
constexpr std::size_t kOutputLimit = 2000;

// The tools whose results the thread's items keep, so the history is read again after them.
bool changes_items(const std::optional<std::string>& tool) {
    return tool && (*tool == "bash" || *tool == "job_stop" || *tool == "kiln_run");
}

// The pointer goes into the vector, so a later push_back or clear may leave it dangling.
api::Step* live_step(std::vector<api::Step>& steps, const std::string& id) {
    auto found = std::find_if(steps.begin(), steps.end(),
                              [&](const api::Step& step) { return step.id == id; });
    return found == steps.end() ? nullptr : &*found;
}

}  // namespace

// Tool "bash" with the command "ls -la" on the computer "desk" gives "ls -la" as both `what` and
// `call`, and "bash on desk" as `where`. A call_intention would replace only `what`. Arguments
// that are missing, unreadable or not an object leave the tool's name as `what`.
api::Step step_of(const api::RunEvent& event) {
    const std::string tool = event.tool.value_or("");
    api::Json arguments = api::Json::object();
    if (event.arguments) {
        if (auto read = api::parse_json(*event.arguments); read && read->is_object())
            arguments = std::move(*read);
    }
    std::string intention, call;
    if (const api::Json& value = api::member(arguments, "call_intention"); value.is_string())
        intention = work::single_line(value.get_ref<const std::string&>(), kIntentionLimit);
    // The order is the priority: the first key with a string value wins, even if that string is
    // empty.
    for (const char* key : {"command", "path", "query", "url"}) {
        const api::Json& value = api::member(arguments, key);
        if (!value.is_string()) continue;
        call = work::single_line(value.get_ref<const std::string&>(), kCallLimit);
        break;
    }
    api::Step step;
    step.id = event.id;
    step.what = !intention.empty() ? intention : !call.empty() ? call : tool;
    step.call = std::move(call);
    step.where = event.computer ? tool + " on " + *event.computer : tool;
    step.status = event.type == "approval" ? state::StepState::Awaiting : state::StepState::Running;
    return step;
}

Batch apply_poll(state::Following::Run& live, api::RunStatus&& poll) {
    Batch batch;
    for (const api::RunEvent& event : poll.events) {
        batch.approval = batch.approval || event.type == "approval";
        batch.reload = batch.reload || event.type == "text" ||
                       (event.type == "tool_result" && changes_items(event.tool));
    }
    for (const api::RunEvent& event : poll.events) {
        if (event.type == "text") {
            // What was written so far belongs to the reply now.
            live.steps.clear();
        } else if (event.type == "tool_call" || event.type == "approval") {
            const bool approval = event.type == "approval";
            // An event for a listed step adds no second one; an approval only sets it to Awaiting.
            if (api::Step* known = live_step(live.steps, event.id)) {
                if (approval) known->status = state::StepState::Awaiting;
                continue;
            }
            if (event.step) {
                api::Step step = *event.step;
                // Later events look the step up by this id, so the event's own id replaces the one
                // it came with.
                step.id = event.id;
                if (approval) step.status = state::StepState::Awaiting;
                live.steps.push_back(std::move(step));
            } else {
                live.steps.push_back(step_of(event));
            }
        } else if (event.type == "tool_result") {
            api::Step* step = live_step(live.steps, event.id);
            // The step may be gone, for instance cleared by a text event earlier in the batch.
            if (!step) continue;
            step->status = event.is_error ? state::StepState::Failed : state::StepState::Done;
            if (event.output && !event.output->empty()) {
                step->output = work::clipped(*event.output, kOutputLimit);
            } else {
                step->output.reset();
            }
        } else if (event.type == "decision") {
            api::Step* step = live_step(live.steps, event.id);
            // A decision that comes after the result must not set a finished step back to Running.
            if (step && step->status == state::StepState::Awaiting)
                step->status = state::StepState::Running;
        }
    }
    // A poll without a partial reply counts as an empty one and so clears the text shown before.
    std::string partial = poll.partial ? std::move(*poll.partial) : std::string();
    batch.partial_changed = partial != live.partial;
    live.partial = std::move(partial);
    return batch;
}

}  // namespace conversation
