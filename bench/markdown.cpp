// Markdown: parsing a long run of chat-like replies against the parser's own pass over the same
// text with empty callbacks (the model should keep at least half its speed), a cache hit for a
// 2 KB reply, and building the elements of a 5 KB reply with a table and two code blocks.
#include <md4c.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench_text_system.h"
#include "markdown/parsed.h"
#include "markdown/render.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/div.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace {

// One reply of an agent: prose with inline styles and links, a list, a table, code.
std::string reply(int i) {
    const std::string n = std::to_string(i);
    return "## Step " + n + "\n\nI looked at **the build** and found `" + n +
           "` warnings; see [the log](https://example.com/log/" + n +
           ") for details. Most are *harmless*, a few are ~~old~~ gone.\n\n"
           "1. Read the configuration\n2. Run the tests &amp; check the output\n"
           "   - nested note with `code`\n3. Report back\n\n"
           "| File | Lines | Status |\n|:-----|------:|:------:|\n"
           "| src/main.cpp | 120 | ok |\n| src/parse.cpp | 430 | **changed** |\n\n"
           "```cpp\nint main() {\n    return run(" +
           n +
           ");\n}\n```\n\n"
           "> A quoted remark, with a line\n> that goes on.\n\n";
}

std::string corpus(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) text += reply(i);
    return text;
}

void BM_ParseModel(benchmark::State& state) {
    const std::string text = corpus(1 << 20);
    // Freeing the blocks is the cache's business when it lets a text go, not the parse's.
    for (auto _ : state) {
        markdown::BlockList blocks = markdown::parse(text);
        benchmark::DoNotOptimize(blocks);
        state.PauseTiming();
        blocks = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseModel)->Unit(benchmark::kMillisecond);

void BM_ParseEventsOnly(benchmark::State& state) {
    const std::string text = corpus(1 << 20);
    MD_PARSER parser{};
    parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    parser.enter_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.leave_block = [](MD_BLOCKTYPE, void*, void*) { return 0; };
    parser.enter_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.leave_span = [](MD_SPANTYPE, void*, void*) { return 0; };
    parser.text = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseEventsOnly)->Unit(benchmark::kMillisecond);

void BM_CacheHit2K(benchmark::State& state) {
    const std::string text = corpus(2048).substr(0, 2048);
    markdown::Parsed parsed;
    parsed.get(text);
    for (auto _ : state) benchmark::DoNotOptimize(parsed.get(text));
}
BENCHMARK(BM_CacheHit2K);

// A 5 KB reply with a table and two code blocks, as a transcript row has it.
std::string long_reply() {
    std::string text = "## Findings\n\n";
    for (int i = 0; text.size() < 3800; ++i) {
        text += "Paragraph " + std::to_string(i) +
                " looks at **the build**, a `flag` and [a link](https://example.com/" +
                std::to_string(i) + ") in some detail, so that it wraps over a few lines.\n\n";
    }
    text += "| File | Lines | Status |\n|:--|--:|:-:|\n";
    for (int r = 0; r < 12; ++r) text += "| src/file" + std::to_string(r) + ".cpp | 120 | ok |\n";
    text +=
        "\n```cpp\nint main() {\n    return run_everything(alpha, beta, gamma, delta);\n}\n```\n\n";
    text += "- one\n- two\n- three\n\n";
    text += "```\n" + std::string(600, 'x') + "\n```\n";
    return text;
}

struct Reply {
    std::string text;
    markdown::Parsed parsed;
    std::shared_ptr<markdown::BlockStates> blocks = std::make_shared<markdown::BlockStates>();

    ui::AnyElement elements(ui::Window& window, ui::App& app) {
        markdown::Copier copier;
        copier.blocks = blocks;
        return markdown::render(*parsed.get(text), app.global<Theme>(), "r", copier, window, app);
    }
    ui::AnyElement render(ui::Window& window, ui::Context<Reply>& cx) {
        return ui::div().w(ui::px(640)).child(elements(window, cx));
    }
};

void BM_BuildElements5K(benchmark::State& state) {
    bench_text_system();
    ui::TestAppContext cx;
    cx.set_global(Theme::light());
    auto reply = cx.new_entity<Reply>([](ui::Context<Reply>&) { return Reply{long_reply()}; });
    ui::Window& window = cx.open_window({700, 900}, [&](ui::Window&, ui::App&) { return reply; });
    state.counters["reply_bytes"] = static_cast<double>(reply.read(cx).text.size());
    for (auto _ : state) {
        reply.update(cx, [&](Reply& r, ui::Context<Reply>& c) {
            benchmark::DoNotOptimize(r.elements(window, c));
        });
    }
}
BENCHMARK(BM_BuildElements5K)->Unit(benchmark::kMicrosecond);

// The same reply drawn as a whole frame: elements, layout and paint.
void BM_DrawReply5K(benchmark::State& state) {
    bench_text_system();
    ui::TestAppContext cx;
    cx.set_global(Theme::light());
    auto reply = cx.new_entity<Reply>([](ui::Context<Reply>&) { return Reply{long_reply()}; });
    ui::Window& window = cx.open_window({700, 900}, [&](ui::Window&, ui::App&) { return reply; });
    for (auto _ : state) {
        window.refresh();
        window.draw();
    }
}
BENCHMARK(BM_DrawReply5K)->Unit(benchmark::kMicrosecond);

}  // namespace
