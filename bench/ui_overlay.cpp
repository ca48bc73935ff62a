// Frames with an open menu overlay and with a tooltip showing, over a pane of rows: what the
// deferred layer, anchoring and the tooltip's wait add to a frame.
#include <benchmark/benchmark.h>

#include "bench_text_system.h"

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "embedded_assets_fonts.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/gui_application.h"
#include "ui/overlay.h"
#include "ui/text.h"
#include "ui/text_system.h"

namespace {

using namespace std::chrono_literals;
using ui::div;
using ui::px;

// Times whole frames of the same 60-row pane in three states: with an open menu, with a tooltip
// showing, and plain as the baseline to compare them with. Each iteration builds the tree with
// pane() and makes a ui::Frame from it, so both are timed. The frame is gone after its iteration;
// what must last, such as how long the pointer has rested, is carried by the ElementStateStore.
// Time is passed in by hand, so no benchmark waits for real.
ui::TextSystem& text_system() { return bench_text_system(); }

const ui::Hsla kInk = ui::hsla(0, 0, 0.1f);
const ui::Hsla kPaper = ui::hsla(0, 0, 0.98f);

// 60 rows, each with a tooltip; row 0 sits at the pointer. With `menu`, an open menu of 12
// items anchored under the header button.
ui::AnyElement pane(bool menu) {
    std::vector<ui::AnyElement> rows;
    for (int i = 0; i < 60; ++i) {
        rows.push_back(div()
                           .id(ui::ElementId("row", static_cast<uint64_t>(i)))
                           .flex_row()
                           .h(px(28))
                           .p_x(px(8))
                           .items_center()
                           .hover([](ui::StyleRefinement s) { return s.bg(ui::hsla(0, 0, 0.9f)); })
                           .tooltip([] { return ui::AnyElement(div().p(px(4)).child("Open")); })
                           .child("Thread title " + std::to_string(i)));
    }
    auto header = div().h(px(40)).flex_row().child(
        div().id("switcher").w(px(120)).h(px(32)).when(menu, [](ui::Div d) {
            std::vector<ui::AnyElement> items;
            for (int i = 0; i < 12; ++i) {
                items.push_back(div().h(px(30)).p_x(px(12)).child("Agent " + std::to_string(i)));
            }
            // The offset is the button's 32 px height plus a 4 px gap. The 12 items of 30 px
            // already fill the 360 px maximum height before padding. The empty mouse handler is
            // there to be registered; no events are sent here.
            return d.child(ui::deferred(ui::anchored().offset({0, 36}).child(
                div()
                    .id("menu")
                    .w(px(288))
                    .max_h(px(360))
                    .p(px(4))
                    .bg(kPaper)
                    .border(1)
                    .rounded(18)
                    .occlude()
                    .on_mouse_down_out([](const ui::MouseDownEvent&, ui::Window&, ui::App&) {})
                    .children(std::move(items)))));
        }));
    return div()
        .size_full()
        .bg(kPaper)
        .text_color(kInk)
        .text_size(px(14))
        .child(std::move(header))
        .child(div().flex_1().children(std::move(rows)));
}

void BM_FrameWithMenuOverlay(benchmark::State& state) {
    ui::ElementStateStore store;
    // A fixed time, the same for every frame, so nothing that depends on time changes between
    // iterations.
    const auto t0 = std::chrono::steady_clock::time_point(100s);
    for (auto _ : state) {
        ui::Frame frame(pane(true), {{1100, 760}, 16, std::nullopt, t0}, text_system(), store);
        benchmark::DoNotOptimize(frame.scene().primitives.size());
    }
}
BENCHMARK(BM_FrameWithMenuOverlay)->Unit(benchmark::kMicrosecond);

void BM_FrameWithTooltipShowing(benchmark::State& state) {
    ui::ElementStateStore store;
    const auto t0 = std::chrono::steady_clock::time_point(100s);
    // The header takes 40 px and a row 28, so the middle of row 0 is at y = 40 + 14 = 54.
    const ui::Point over{20, 54};  // on row 0
    // The pointer came to rest, and the delay has passed.
    { ui::Frame warm(pane(false), {{1100, 760}, 16, over, t0}, text_system(), store); }
    // The warm frame above left the pointer's arrival at t0 in the store, so the first timed frame
    // sees it resting for 600 ms. This must stay longer than the tooltip's delay.
    auto t = t0 + 600ms;
    for (auto _ : state) {
        ui::Frame frame(pane(false), {{1100, 760}, 16, over, t}, text_system(), store);
        // Without this check, a tooltip that failed to show would pass for a cheap one.
        if (!frame.has_text("Open")) state.SkipWithError("no tooltip");
        t += 16ms;
    }
}
BENCHMARK(BM_FrameWithTooltipShowing)->Unit(benchmark::kMicrosecond);

void BM_FramePlain(benchmark::State& state) {
    ui::ElementStateStore store;
    const auto t0 = std::chrono::steady_clock::time_point(100s);
    for (auto _ : state) {
        // No pointer is given, so no row is hovered and no tooltip starts waiting.
        ui::Frame frame(pane(false), {{1100, 760}, 16, std::nullopt, t0}, text_system(), store);
        benchmark::DoNotOptimize(frame.scene().primitives.size());
    }
}
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMicrosecond);

}  // namespace
