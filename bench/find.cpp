// Find in thread: the search of every turn that runs on each keystroke in the find bar and on
// each history load while it is open, over threads of 1,000 and 10,000 turns of chat-like
// Markdown (about 600 bytes a reply), for a word that occurs once and one in every reply; and
// compiling a query.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "find/find.h"

namespace {

std::vector<api::Turn> thread(int count) {
    std::vector<api::Turn> turns;
    turns.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0) {
            turns.push_back({api::Turn::You{
                "Can you look at the build log " + n + " and tell me what broke? Thanks.",
                {},
                {},
                0}});
            continue;
        }
        std::string text = "## Step " + n + "\n\nI looked at **the build** and found `" + n +
                           "` warnings; see [the log](https://example.com/log/" + n +
                           ") for details. Most are *harmless*, a few are ~~old~~ gone.\n\n"
                           "1. Read the configuration\n2. Run the tests and check the output\n"
                           "3. Report back\n\n| File | Lines |\n|:-----|------:|\n"
                           "| src/main.cpp | 120 |\n\n```cpp\nint main() { return run(" +
                           n + "); }\n```\n\n> A quoted remark, with a line that goes on.\n";
        if (i == count / 2 + 1) text += "The Zeppelin landed.\n";
        turns.push_back({api::Turn::Reply{std::move(text), {}, 0, {}, {}}});
    }
    return turns;
}

void search(benchmark::State& state, const char* query) {
    const std::vector<api::Turn> turns = thread(static_cast<int>(state.range(0)));
    const find::Matcher matcher = *find::literal(query);
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::size_t> hits;
        for (std::size_t i = 0; i < turns.size(); ++i)
            if (find::hits(matcher, turns[i])) hits.push_back(i);
        found = hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(found);
}

void BM_FindRareWord(benchmark::State& state) { search(state, "zeppelin"); }
BENCHMARK(BM_FindRareWord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FindCommonWord(benchmark::State& state) { search(state, "Harmless"); }
BENCHMARK(BM_FindCommonWord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FindAccentedWord(benchmark::State& state) { search(state, "Été"); }
BENCHMARK(BM_FindAccentedWord)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CompileQuery(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(find::literal("  the build log  "));
}
BENCHMARK(BM_CompileQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
