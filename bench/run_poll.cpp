// Applying one poll of a followed run to its live state: a run with 50 steps whose reply has
// reached 20 KB. Polls come every 150 ms while the reply grows, so this must stay far below a
// frame (well under 1 ms).
#include "conversation/run_events.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kSteps = 50;
constexpr std::size_t kReply = 20 * 1024;

state::Following::Run live_run() {
    state::Following::Run live{"run-1", std::string(kReply, 'r'), {}};
    for (int i = 0; i < kSteps; ++i) {
        api::Step step;
        step.id = "step-" + std::to_string(i);
        step.what = "Read the file number " + std::to_string(i);
        step.call = "cat src/file" + std::to_string(i) + ".cpp";
        step.where = "bash on devbox";
        step.status = state::StepState::Done;
        step.output = std::string(600, 'o');
        live.steps.push_back(std::move(step));
    }
    live.steps.back().status = state::StepState::Running;
    return live;
}

api::RunEvent event(const char* type, std::string id) {
    api::RunEvent e;
    e.type = type;
    e.id = std::move(id);
    return e;
}

// A result for the running step, an approval and a decision for known steps, and 200 more
// bytes of reply.
void BM_ApplyPollToALongRun(benchmark::State& state) {
    state::Following::Run live = live_run();
    api::RunStatus poll;
    poll.status = state::Activity::Running;
    api::RunEvent result = event("tool_result", "step-49");
    result.tool = "read";
    result.output = std::string(3000, 'x');  // clipped to 2000 characters
    poll.events = {result, event("approval", "step-20"), event("decision", "step-20")};
    const std::string shorter(kReply, 'r'), longer = shorter + std::string(200, 'w');
    bool grow = true;
    for (auto _ : state) {
        api::RunStatus copy = poll;
        copy.partial = grow ? longer : shorter;
        grow = !grow;
        benchmark::DoNotOptimize(conversation::apply_poll(live, std::move(copy)));
    }
}
BENCHMARK(BM_ApplyPollToALongRun);

// A new tool call whose arguments are read as JSON into its step's words.
void BM_ApplyPollWithANewToolCall(benchmark::State& state) {
    state::Following::Run live = live_run();
    api::RunStatus poll;
    poll.status = state::Activity::Running;
    api::RunEvent call = event("tool_call", "step-new");
    call.tool = "bash";
    call.computer = "devbox";
    call.arguments =
        R"({"call_intention": "Run the tests\nof the whole project", "command": "./dev test"})";
    poll.events = {call};
    const std::string partial = std::string(kReply, 'r') + "more";
    for (auto _ : state) {
        api::RunStatus copy = poll;
        copy.partial = partial;
        benchmark::DoNotOptimize(conversation::apply_poll(live, std::move(copy)));
        live.steps.pop_back();
    }
}
BENCHMARK(BM_ApplyPollWithANewToolCall);

}  // namespace
