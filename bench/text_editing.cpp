// Editing a long text: typing character by character and moving the caret across it.
#include <benchmark/benchmark.h>

#include <string>

#include "embedded_assets_fonts.h"
#include "input/frame_plan.h"
#include "input/host.h"
#include "input/shaped_text.h"
#include "input/text_state.h"
#include "ui/gui_application.h"

namespace {

// Times typing and caret moves on input::TextState, first on the text model alone, then with a
// layout pass after each step. QuietHost drops every notification and answers now() from its own
// clock, which gains 30 ms per call, so the model's time doesn't depend on the machine's speed. In
// the drawn benchmarks draw() stores its layout in the TextState, and the next draw() starts from
// it. They share one TextSystem, while each benchmark has its own text state.
class QuietHost : public input::Host {
public:
    input::editing::Instant clock{};
    input::editing::Instant now() override { return clock += std::chrono::milliseconds(30); }
    void emit_changed() override {}
    void emit_submitted() override {}
    void emit_pasted_images(std::vector<input::Picture>) override {}
    void request_redraw() override {}
    void text_changed() override {}
    void selection_changed() override {}
    void write_clipboard(std::string) override {}
    void show_character_palette() override {}
    void show_virtual_keyboard() override {}
    void propagate() override {}
};

// About 100 KB of prose in paragraphs, with some accented letters and emoji.
std::string long_text() {
    std::string text;
    const std::string sentence =
        "The agent read the caf\xC3\xA9 menu twice, then wrote a short reply \xF0\x9F\x99\x82. ";
    // The size is checked once per paragraph, so the text ends on a whole one: a sentence is 68
    // bytes, a paragraph 8 × 68 + 2 = 546, and 188 of them make 102,648.
    while (text.size() < 100 * 1024) {
        for (int i = 0; i < 8; ++i) text += sentence;
        text += "\n\n";
    }
    return text;
}

void BM_TypeIntoLongText(benchmark::State& state) {
    const std::string base = long_text();
    const int keystrokes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration gets a fresh state off the clock; otherwise the insertions would pile up
        // and later iterations would edit a longer text.
        state.PauseTiming();
        input::TextState input;
        QuietHost host;
        input.set_text(base, host);
        // Half of 102,648 is 51,324, or 94 × 546: the start of a paragraph. Another sentence or
        // size could put this byte offset inside an accented letter or emoji.
        input.move_to(base.size() / 2, host);
        state.ResumeTiming();
        for (int i = 0; i < keystrokes; ++i) {
            const char c[2] = {static_cast<char>('a' + i % 26), 0};
            // Every seventh key is a space in place of its letter, which gives six-letter words:
            // abcdef, hijklm, opqrst.
            input.replace_text_in_range(std::nullopt, i % 7 == 6 ? " " : c, host);
        }
        benchmark::DoNotOptimize(input.content);
    }
    state.SetItemsProcessed(state.iterations() * keystrokes);
}
BENCHMARK(BM_TypeIntoLongText)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CaretRightAcrossLongText(benchmark::State& state) {
    input::TextState input;
    QuietHost host;
    input.set_text(long_text(), host);
    int64_t moves = 0;
    for (auto _ : state) {
        input.move_to(0, host);
        // At one character a step this ends in the 20th of 188 paragraphs (8 × 64 + 2 = 514
        // characters each), so the caret never runs into the end.
        for (int i = 0; i < 10000; ++i) input.right(host);
        moves += 10000;
        benchmark::DoNotOptimize(input.selected_range);
    }
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_CaretRightAcrossLongText)->Unit(benchmark::kMillisecond);

void BM_WordRightAcrossLongText(benchmark::State& state) {
    input::TextState input;
    QuietHost host;
    input.set_text(long_text(), host);
    int64_t moves = 0;
    for (auto _ : state) {
        input.move_to(0, host);
        // The number of word stops depends on the text, so moves are counted. The loop ends only
        // if word_right reaches the very end.
        while (input.cursor_offset() < input.content->size()) {
            input.word_right(host);
            ++moves;
        }
        benchmark::DoNotOptimize(input.selected_range);
    }
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_WordRightAcrossLongText)->Unit(benchmark::kMillisecond);

ui::TextSystem& text_system() {
    // Built on first use and never deleted, so the benchmarks with layout share its fonts. The GUI
    // application is set up before the TextSystem.
    static ui::TextSystem* system = [] {
        ui::ensure_gui_application();
        auto* ts = new ui::TextSystem();
        std::vector<std::span<const uint8_t>> fonts;
        for (const auto& name : assets::fonts::names()) {
            auto bytes = assets::fonts::find(name);
            fonts.emplace_back(bytes->data(), bytes->size());
        }
        ts->add_fonts(fonts);
        ts->set_default_family("Libre Franklin");
        return ts;
    }();
    return *system;
}

// One frame of the input as the element draws it: the measuring step shapes the text on the
// last frame's layout, prepaint takes the measured one over, then the caret and selection are
// placed and the layout stored.
void draw(input::TextState& input, ui::TextSystem& ts) {
    const input::TextLook look{{"Libre Franklin"},   15, 20, ui::hsla(0, 0, 0.1f),
                               ui::hsla(0, 0, 0.6f), 1};
    const ui::Bounds bounds{{0, 0}, {600, 100}};
    const auto display = input::display_of(input);
    // Null on the first draw, when no layout is stored yet. Otherwise it points into input, so it
    // must not be used once store_frame has replaced that layout.
    const input::Layout* last = input.last_layout ? &*input.last_layout : nullptr;
    auto measured = input::shape_layout(ts, display, look, bounds.size.width, last);
    benchmark::DoNotOptimize(measured.visual_line_count());
    auto layout = input::shape_layout(ts, display, look, bounds.size.width, &measured);
    // The plan has to be made before the next line moves the layout away.
    const auto plan = input::plan_frame(input, layout, bounds, 1);
    input.store_frame(std::move(layout), bounds, plan.scroll);
    ts.finish_frame();
}

void BM_TypeIntoLongTextWithLayout(benchmark::State& state) {
    const std::string base = long_text();
    const int keystrokes = static_cast<int>(state.range(0));
    ui::TextSystem& ts = text_system();
    for (auto _ : state) {
        state.PauseTiming();
        input::TextState input;
        QuietHost host;
        input.set_text(base, host);
        input.move_to(base.size() / 2, host);
        // This first draw has no earlier layout to start from; doing it here keeps that case out
        // of the timed draws.
        draw(input, ts);
        state.ResumeTiming();
        for (int i = 0; i < keystrokes; ++i) {
            const char c[2] = {static_cast<char>('a' + i % 26), 0};
            input.replace_text_in_range(std::nullopt, i % 7 == 6 ? " " : c, host);
            draw(input, ts);
        }
    }
    state.SetItemsProcessed(state.iterations() * keystrokes);
}
BENCHMARK(BM_TypeIntoLongTextWithLayout)->Arg(10000)->Unit(benchmark::kMillisecond);

// A typical short message of about 200 bytes, with an emoji, typed into in the middle.
void BM_TypeIntoShortMessageWithLayout(benchmark::State& state) {
    const std::string base =
        "Could you look over the release notes for 0.0.16 before lunch? The part about the "
        "caf\xC3\xA9 sync reads oddly to me \xF0\x9F\x99\x82 and the list of fixes may be "
        "missing two items.";
    const int keystrokes = static_cast<int>(state.range(0));
    ui::TextSystem& ts = text_system();
    for (auto _ : state) {
        state.PauseTiming();
        input::TextState input;
        QuietHost host;
        input.set_text(base, host);
        // Byte 81 of 163, right after "the" and before a space, so no multi-byte character is
        // split.
        input.move_to(base.size() / 2, host);
        draw(input, ts);
        state.ResumeTiming();
        for (int i = 0; i < keystrokes; ++i) {
            const char c[2] = {static_cast<char>('a' + i % 26), 0};
            input.replace_text_in_range(std::nullopt, i % 7 == 6 ? " " : c, host);
            draw(input, ts);
        }
    }
    state.SetItemsProcessed(state.iterations() * keystrokes);
}
BENCHMARK(BM_TypeIntoShortMessageWithLayout)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_CaretDownAcrossLongTextWithLayout(benchmark::State& state) {
    input::TextState input;
    QuietHost host;
    ui::TextSystem& ts = text_system();
    input.set_text(long_text(), host);
    int64_t moves = 0;
    for (auto _ : state) {
        input.move_to(0, host);
        draw(input, ts);
        // The text ends in two newlines, so its last line is empty and has a single caret
        // position, the end of the text. Moving down onto it ends the loop. Drawing after each
        // step stores a layout for the new caret position before the next one.
        while (input.cursor_offset() < input.content->size()) {
            input.down(host);
            draw(input, ts);
            ++moves;
        }
    }
    state.SetItemsProcessed(moves);
}
BENCHMARK(BM_CaretDownAcrossLongTextWithLayout)->Unit(benchmark::kMillisecond);

}  // namespace
