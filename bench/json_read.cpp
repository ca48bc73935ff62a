// Reading service answers: JSON text into the ordered value model, and that value into records.
// The record step should add at most half of the parse time.
#include "api/conversation.h"
#include "api/json.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using api::Json;

// A thread history shaped like the service's: the user's messages and replies of Markdown text,
// some replies with steps, about 1 kB of JSON per turn.
std::string history_text(int turns) {
    Json items = Json::array();
    for (int i = 0; i < turns; ++i) {
        const std::string text =
            std::string(1050, 'x') + " **bold** and `code`\n\n| a | b |\n|---|---|\n| 1 | 2 |";
        if (i % 2 == 0) {
            items.push_back({{"kind", "you"},
                             {"text", text.substr(0, 300)},
                             {"clientMessageId", "5f0c6a1e-8d7b-4c1e-9f3a-" + std::to_string(i)},
                             {"images", i % 7 == 0 ? 1 : 0},
                             {"createdAt", "2026-12-21T10:00:00.000Z"}});
        } else {
            Json steps = Json::array();
            for (int s = 0; s < i % 4; ++s) {
                steps.push_back({{"what", "Read a file"},
                                 {"call", "cat src/main.cpp"},
                                 {"where", "mac"},
                                 {"status", "done"},
                                 {"output", std::string(60, 'o')}});
            }
            items.push_back({{"kind", "reply"},
                             {"text", text},
                             {"steps", steps},
                             {"calls", i % 4},
                             {"createdAt", "2026-12-21T10:00:01.000Z"}});
        }
    }
    return Json{{"items", items}, {"run", nullptr}, {"kilnJobs", Json::array()}}.dump();
}

void report_size(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["json_bytes"] = static_cast<double>(text.size());
}

// Text to the value model alone.
void BM_ParseOrderedJson(benchmark::State& state) {
    const std::string text = history_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto value = api::parse_json(text);
        benchmark::DoNotOptimize(value);
    }
    report_size(state, text);
}
BENCHMARK(BM_ParseOrderedJson)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The record step alone: the value model into an api::History.
void BM_ReadHistoryRecords(benchmark::State& state) {
    const std::string text = history_text(static_cast<int>(state.range(0)));
    const Json value = api::parse_json(text).value();
    for (auto _ : state) {
        auto history = api::read<api::History>(value);
        if (!history) state.SkipWithError("the history did not read");
        benchmark::DoNotOptimize(history);
    }
    report_size(state, text);
}
BENCHMARK(BM_ReadHistoryRecords)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The whole road: text to records.
void BM_TextToHistory(benchmark::State& state) {
    const std::string text = history_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto history = api::read<api::History>(api::parse_json(text).value());
        benchmark::DoNotOptimize(history);
    }
    report_size(state, text);
}
BENCHMARK(BM_TextToHistory)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
