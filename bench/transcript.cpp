// The Threads page as a whole frame (elements, layout, paint) at 1100×760 with a transcript of
// 100, 1,000 and 10,000 turns of chat-like Markdown, scrolled to the end and to the middle; one
// streamed chunk appended to a live 20 KB reply with its frame; and opening a cached 1,000-turn
// thread to its first frame. A frame should stay under 4 ms, the 10,000-turn one within 1.1× of
// the 100-turn one, and the streamed chunk under 2 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_text_system.h"
#include "main/velmora.h"
#include "theme/theme.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace {

constexpr const char* kAgent = "juniper";

std::string message(int i) {
    switch (i % 4) {
        case 0:
            return "Can you look at the failing build " + std::to_string(i) + "?";
        case 1:
            return "Thanks. And the tests in `src/parse.cpp`?";
        case 2:
            return "Please write it up as a short list.";
        default:
            return "Looks good, go ahead and open the change.";
    }
}

// A reply of an agent: prose with inline styles and a link, now and then a list, a table or code.
std::string reply(int i) {
    const std::string n = std::to_string(i);
    std::string text = "I looked at **the build " + n + "** and found `" + n +
                       "` warnings; see [the log](https://example.com/log/" + n +
                       ") for the details. Most are *harmless*, a few are ~~old~~ gone.\n\n";
    switch (i % 4) {
        case 0:
            text +=
                "1. Read the configuration\n2. Run the tests and check the output\n"
                "3. Report back\n";
            break;
        case 1:
            text +=
                "| File | Lines | Status |\n|:-----|------:|:------:|\n"
                "| src/main.cpp | 120 | ok |\n| src/parse.cpp | 430 | **changed** |\n";
            break;
        case 2:
            text += "```cpp\nint main() {\n    return run(" + n + ");\n}\n```\n";
            break;
        default:
            text +=
                "## Summary\n\nNothing else stands out; the rest of the run was quiet and "
                "the change can go in once the reviewers agree.\n";
    }
    return text;
}

std::vector<api::Turn> thread_of(int turns) {
    std::vector<api::Turn> out;
    for (int i = 0; i < turns; ++i) {
        if (i % 2 == 0) {
            out.push_back({api::Turn::You{message(i / 2), std::nullopt, std::nullopt, 0}});
        } else {
            api::Turn::Reply r;
            r.text = reply(i / 2);
            if (i % 6 == 1) {
                api::Step step;
                step.what = "Read src/parse.cpp";
                step.call = "cat src/parse.cpp";
                step.status = state::StepState::Done;
                r.steps = {step, step};
                r.calls = 2;
            }
            out.push_back({std::move(r)});
        }
    }
    return out;
}

// A signed-in pane on the Threads page of one agent, in a window of the program's size.
struct Page {
    ui::TestAppContext cx;
    ui::Entity<Velmora> pane;
    ui::Window* window = nullptr;

    Page()
        : pane(
              (bench_text_system(), cx.set_global(Theme::light()),
               cx.new_entity<Velmora>([](ui::Context<Velmora>& c) { return Velmora::blank(c); }))) {
        change([](Velmora& p, ui::Context<Velmora>&) {
            p.signed_in = true;
            p.agents = {kAgent};
            p.agent = kAgent;
            p.page = View::Threads;
            api::ThreadInfo listed;
            listed.rkey = "t1";
            p.threads = {listed};
            p.thread = "t1";
        });
        window = &cx.open_window({1100, 760}, [&](ui::Window&, ui::App&) { return pane; });
        frame();
    }
    template <class F>
    void change(F&& fn) {
        pane.update(cx, [&](Velmora& p, ui::Context<Velmora>& c) {
            fn(p, c);
            c.notify();
        });
    }
    void frame() {
        window->refresh();
        window->draw();
    }
};

void BM_ThreadsFrame(benchmark::State& state) {
    Page page;
    const int turns = static_cast<int>(state.range(0));
    const bool middle = state.range(1) != 0;
    page.change([&](Velmora& p, ui::Context<Velmora>&) {
        p.turns = thread_of(turns);
        p.arrival_baseline = p.turns.size();  // as an opened thread has it
    });
    page.frame();
    // The kinds of turns repeat every 24 turns: a middle on that step shows the same mix of
    // messages, lists, tables and code whatever the length, so lengths compare like with like.
    const int centre = turns / 2 - turns / 2 % 24;
    if (middle) {
        page.change([&](Velmora& p, ui::Context<Velmora>&) {
            p.log.list.scroll_to({static_cast<std::size_t>(centre), 0});
        });
    }
    page.frame();
    page.frame();
    if (!page.window->has_text(middle ? message(centre / 2) : message((turns - 2) / 2)))
        state.SkipWithError("the turns are not drawn");
    for (auto _ : state) page.frame();
    state.SetLabel(middle ? "middle" : "end");
}
BENCHMARK(BM_ThreadsFrame)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// A followed run whose reply has reached 20 KB of Markdown gets one more chunk, and is drawn.
void BM_StreamedChunk20K(benchmark::State& state) {
    Page page;
    std::string partial;
    for (int i = 0; partial.size() < 20 * 1024; ++i) partial += reply(i) + "\n";
    page.change([&](Velmora& p, ui::Context<Velmora>&) {
        p.turns = thread_of(40);
        p.arrival_baseline = p.turns.size();
        p.following = state::Following::start("run-1");
        p.following.run()->partial = partial;
    });
    page.frame();
    const std::string chunk = "More words of the reply arrive, with a `name` now and then. ";
    std::size_t grown = 0;
    for (auto _ : state) {
        page.change([&](Velmora& p, ui::Context<Velmora>&) {
            std::string& text = p.following.run()->partial;
            // Back to 20 KB now and then, so every chunk lands on a reply of about that size.
            if (++grown % 64 == 0) text.resize(partial.size());
            text += chunk;
        });
        page.frame();
    }
}
BENCHMARK(BM_StreamedChunk20K)->Unit(benchmark::kMillisecond);

// Two cached threads of 1,000 turns opened in turn, each to its first frame.
void BM_OpenCachedThread1000(benchmark::State& state) {
    Page page;
    page.change([](Velmora& p, ui::Context<Velmora>&) {
        api::ThreadInfo a, b;
        a.rkey = "t1";
        b.rkey = "t2";
        p.threads = {a, b};
        p.turns_cache[{kAgent, "t1"}] = thread_of(1000);
        p.turns_cache[{kAgent, "t2"}] = thread_of(1000);
    });
    bool second = false;
    for (auto _ : state) {
        second = !second;
        page.change([&](Velmora& p, ui::Context<Velmora>& c) {
            p.open_at(second ? "t2" : "t1", false, c);
        });
        page.frame();
    }
}
BENCHMARK(BM_OpenCachedThread1000)->Unit(benchmark::kMillisecond);

}  // namespace
