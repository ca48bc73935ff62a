// Reading service answers: the cost of turning JSON text into the ordered value model.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// A thread history shaped like the service's: many turns of Markdown text with a few fields each.
std::string history_text(int turns) {
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (int i = 0; i < turns; ++i) {
        items.push_back({{"kind", i % 2 ? "reply" : "you"},
                         {"id", "turn-" + std::to_string(i)},
                         {"text", std::string(900, 'x') +
                                      " **bold** and `code`\n\n| a | b |\n|---|---|\n| 1 | 2 |"},
                         {"createdAt", "2026-12-21T10:00:00.000Z"}});
    }
    return nlohmann::ordered_json{{"items", items}, {"cursor", nullptr}}.dump();
}

void BM_ParseOrderedJson(benchmark::State& state) {
    const std::string text = history_text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto value = nlohmann::ordered_json::parse(text);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseOrderedJson)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
