// Virtual lists: a whole frame of a variable-height list with few and with many items (the cost
// should not grow with the count), and one wheel step through a long list whose items are all
// measured.
#include <benchmark/benchmark.h>

#include "bench_text_system.h"

#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "embedded_assets_fonts.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/gui_application.h"
#include "ui/list.h"
#include "ui/text.h"
#include "ui/text_system.h"

namespace {

using ui::div;
using ui::px;

ui::TextSystem& text_system() { return bench_text_system(); }

// Frame-level dispatch needs no window or app: the list's handler never touches them.
struct NoHost {
    alignas(64) unsigned char storage[256] = {};
    ui::Window& window() { return *reinterpret_cast<ui::Window*>(storage); }
    ui::App& app() { return *reinterpret_cast<ui::App*>(storage + 128); }
};

std::string paragraph(size_t i) {
    static const char* const kSentences[] = {
        "The agent read the thread and answered in a few lines. ",
        "It checked the calendar, then proposed two times for the call. ",
        "A longer reply follows, with a list of what changed since yesterday and why. ",
    };
    std::string text;
    for (size_t k = 0; k <= i % 6; ++k) text += kSentences[(i + k) % 3];
    return text;
}

// One transcript-like row: a caption and a paragraph that wraps, about 40 to 160 px tall.
ui::AnyElement row(size_t i) {
    return div()
        .id(ui::ElementId("turn", i))
        .flex_col()
        .gap(px(4))
        .p(px(8))
        .child(div().text_size(px(12)).child(ui::AnyElement("Ada \xC2\xB7 12:04")))
        .child(ui::AnyElement(paragraph(i)));
}

struct Transcript {
    explicit Transcript(size_t count) : list(count) { list.set_follow_end(true); }

    ui::ElementStateStore state;
    ui::ListState list;
    NoHost host;
    std::unique_ptr<ui::Frame> frame;

    void draw() {
        frame.reset();
        auto root = div()
                        .size_full()
                        .font_family("Libre Franklin")
                        .child(ui::list(list, [](size_t i) { return row(i); })
                                   .id("log")
                                   .size_full()
                                   .p(px(24)));
        frame = std::make_unique<ui::Frame>(std::move(root),
                                            ui::Frame::Options{{720, 900}, 16, ui::Point{360, 450}},
                                            text_system(), state);
    }
    bool wheel(float dy) {
        return frame->scroll_wheel({{360, 450}, {0, dy}, true, {}}, host.window(), host.app())
            .redraw;
    }
};

// A frame of the transcript at its end, items near the view already measured.
void BM_VariableListFrame(benchmark::State& state) {
    Transcript t(static_cast<size_t>(state.range(0)));
    t.draw();
    t.draw();
    for (auto _ : state) {
        t.draw();
        benchmark::DoNotOptimize(t.frame.get());
    }
    state.counters["items"] = static_cast<double>(t.list.item_count());
}
BENCHMARK(BM_VariableListFrame)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One 40 px wheel step and the frame that follows, in the middle of 10,000 measured items.
void BM_ListScrollStep(benchmark::State& state) {
    constexpr size_t kCount = 10000;
    Transcript t(kCount);
    t.list.set_follow_end(false);
    for (size_t i = 0; i < kCount; i += 10) {  // measure every item
        t.list.scroll_to({i, 0});
        t.draw();
    }
    t.list.scroll_to({kCount / 2, 0});
    t.draw();
    float step = -40;
    int moves = 0;
    for (auto _ : state) {
        if (t.wheel(step)) ++moves;
        t.draw();
        step = -step;
    }
    if (moves == 0) state.SkipWithError("the list did not scroll");
    state.counters["measured_px"] = t.list.measured_height();
}
BENCHMARK(BM_ListScrollStep)->Unit(benchmark::kMicrosecond);

}  // namespace
