// The UI framework's hot paths: laying out a large element tree, a whole frame of a window
// (render, layout, paint into an offscreen image), and shaping text with a warm and a cold cache.
#include <benchmark/benchmark.h>

#include "bench_text_system.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "embedded_assets_fonts.h"
#include "main/assets.h"
#include "ui/assets.h"
#include "ui/div.h"
#include "ui/element_context.h"
#include "ui/frame.h"
#include "ui/gui_application.h"
#include "ui/offscreen.h"
#include "ui/svg.h"
#include "ui/text.h"
#include "ui/text_system.h"

namespace {

using ui::div;
using ui::px;

ui::TextSystem& text_system() { return bench_text_system(); }

const char* const kWords[] = {"Inbox",
                              "Threads",
                              "Memory",
                              "Routines",
                              "Ada",
                              "Grace",
                              "a reply that wraps over a couple of lines in the side panel",
                              "12:04",
                              "Approve",
                              "Deny",
                              "running",
                              "waiting for you"};

std::string words(int i) { return kWords[static_cast<size_t>(i) % std::size(kWords)]; }

// One list row: about 20 nodes, 7 of them text.
ui::AnyElement row(int i) {
    return div()
        .id(ui::ElementId("row", static_cast<uint64_t>(i)))
        .flex_row()
        .items_center()
        .gap(px(8))
        .p_x(px(12))
        .h(px(40))
        .child(div().size(px(24)).rounded(9999).flex_none().bg(ui::hsla(0, 0, 0.5f)))
        .child(div()
                   .flex_col()
                   .flex_1()
                   .min_w(px(0))
                   .child(div()
                              .flex_row()
                              .gap(px(4))
                              .child(ui::text(words(i)))
                              .child(ui::text(words(i + 7))))
                   .child(div().truncate().text_size(px(12)).child(ui::text(words(i + 6)))))
        .child(div()
                   .flex_row()
                   .gap(px(2))
                   .child(div().size(px(6)).bg(ui::hsla(0, 1, 0.5f)))
                   .child(div().size(px(6)).bg(ui::hsla(0.5f, 1, 0.5f))))
        .child(div()
                   .flex_col()
                   .items_end()
                   .child(ui::text(words(i + 3)))
                   .child(div().flex_row().child(ui::text(words(i + 9))).child(div().w(px(4)))))
        .child(div().w(px(16)).h_full().child(div().h(px(2)).bg(ui::hsla(0, 0, 0.2f))))
        .child(div().flex_none().p(px(2)).child(ui::text(words(i + 11))));
}

// `rows` rows in nested columns (sections of 10 rows in a scroll-free list beside a sidebar).
ui::AnyElement tree(int rows) {
    ui::Div list = div().flex_col().flex_1().min_w(px(0));
    for (int s = 0; s * 10 < rows; ++s) {
        ui::Div section = div().flex_col().gap(px(2)).child(
            div().text_size(px(12)).child(ui::text("Section " + std::to_string(s))));
        for (int r = s * 10; r < std::min(rows, s * 10 + 10); ++r) section = section.child(row(r));
        list = list.child(std::move(section));
    }
    return div()
        .flex_row()
        .size_full()
        .font_family("Libre Franklin")
        .text_size(px(14))
        .child(div().w(px(220)).flex_col().child(ui::text("Velocity")).child(ui::text("Home")))
        .child(std::move(list));
}

size_t count_nodes(ui::ElementContext& cx) { return cx.layout.node_count(); }

// Layout alone: building the layout tree from the elements and computing every box.
void BM_Layout5000Nodes(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    ui::ElementStateStore store;
    ui::AnyElement root = tree(250);
    size_t nodes = 0;
    for (auto _ : state) {
        ui::ElementContext cx(ts, store, 16, std::nullopt);
        root.request_layout(cx);
        cx.layout.compute(root.layout_id(), {1100, 760});
        nodes = count_nodes(cx);
        benchmark::DoNotOptimize(cx.layout.bounds(root.layout_id()));
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_Layout5000Nodes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// The layout pass alone, without building the layout tree from the elements.
void BM_LayoutComputeOnly(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    ui::ElementStateStore store;
    ui::AnyElement root = tree(250);
    for (auto _ : state) {
        state.PauseTiming();
        auto cx = std::make_unique<ui::ElementContext>(ts, store, 16, std::nullopt);
        root.request_layout(*cx);
        state.ResumeTiming();
        cx->layout.compute(root.layout_id(), {1100, 760});
        state.PauseTiming();
        cx.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutComputeOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// A whole frame: render the elements, lay out, prepaint, paint into the scene, and draw the
// scene into an offscreen 1100x760 image.
void BM_WholeFrame(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    ui::ElementStateStore store;
    size_t primitives = 0, texts = 0;
    std::optional<ui::Frame> frame;
    ui::OffscreenSurface surface({1100, 760});
    for (auto _ : state) {
        frame.reset();
        frame.emplace(tree(15), ui::Frame::Options{{1100, 760}, 16, ui::Point{300, 200}}, ts,
                      store);
        surface.draw(*frame, ui::hsla(0, 0, 1));
        primitives = frame->scene().primitives.size();
        texts = frame->texts().size();
    }
    state.counters["primitives"] = static_cast<double>(primitives);
    state.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

std::vector<std::string> lines(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(words(i) + " " + std::to_string(i) + " " + words(i + 5));
    return out;
}

void shape_all(ui::TextSystem& ts, const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
        const std::vector<ui::TextRun> runs{{t.size(), {"Libre Franklin"}, {}, {}, {}, {}}};
        benchmark::DoNotOptimize(ts.shape_line(t, 14, 18, runs, {.wrap_width = 300}).get());
    }
}

void BM_ShapeTextCold(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    const auto texts = lines(100);
    for (auto _ : state) {
        ts.clear_cache();
        shape_all(ts, texts);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ShapeTextCold)->Unit(benchmark::kMicrosecond);

void BM_ShapeTextWarm(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    const auto texts = lines(100);
    shape_all(ts, texts);
    for (auto _ : state) shape_all(ts, texts);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ShapeTextWarm)->Unit(benchmark::kMicrosecond);

// A frame of four icons in a colour they haven't been drawn in yet (a hover, a theme change):
// each is rasterised anew, as its document keeps only its last few rasters.
void BM_IconsInANewColour(benchmark::State& state) {
    ui::TextSystem& ts = text_system();
    ui::set_asset_source(&Assets::load);
    ui::ElementStateStore store;
    ui::OffscreenSurface surface({200, 40});
    int step = 0;
    for (auto _ : state) {
        // A grey of its own each frame, none of the last 200 again.
        const ui::Hsla colour = ui::hsla(0, 0, static_cast<float>(step++ % 200) / 255);
        auto root = div().flex_row().text_color(colour);
        for (const char* name : {"home.svg", "copy.svg", "mic.svg", "snail.svg"})
            root = std::move(root).child(ui::svg(name).size(px(20)));
        ui::Frame frame(std::move(root), ui::Frame::Options{{200, 40}, 16, std::nullopt}, ts,
                        store);
        surface.draw(frame, ui::hsla(0, 0, 1));
    }
}
BENCHMARK(BM_IconsInANewColour)->Unit(benchmark::kMicrosecond);

}  // namespace
