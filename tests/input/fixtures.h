#pragma once

#include <memory>
#include <string>
#include <vector>

#include "input/host.h"
#include "input/layout.h"
#include "input/text_state.h"

namespace input_test {

// Records what an input asked of its view; the clock moves only when a test moves it.
class RecordingHost : public input::Host {
public:
    input::editing::Instant clock{};
    int changed = 0, submitted = 0, redraws = 0, text_notices = 0, selection_notices = 0;
    int palettes = 0, keyboards = 0, propagated = 0;
    std::vector<std::vector<input::Picture>> pasted;
    std::vector<std::string> clipboard_writes;

    void advance(std::chrono::milliseconds d) { clock += d; }
    input::editing::Instant now() override { return clock; }
    void emit_changed() override { ++changed; }
    void emit_submitted() override { ++submitted; }
    void emit_pasted_images(std::vector<input::Picture> p) override {
        pasted.push_back(std::move(p));
    }
    void request_redraw() override { ++redraws; }
    void text_changed() override { ++text_notices; }
    void selection_changed() override { ++selection_notices; }
    void write_clipboard(std::string text) override { clipboard_writes.push_back(std::move(text)); }
    void show_character_palette() override { ++palettes; }
    void show_virtual_keyboard() override { ++keyboards; }
    void propagate() override { ++propagated; }
};

// A hard line of ASCII in a monospace font: each byte `advance` px wide, `columns` per row.
class MonospaceLine : public input::ShapedLine {
public:
    MonospaceLine(size_t len, size_t columns, float advance = 10)
        : len_(len), columns_(columns), advance_(advance) {}
    size_t len() const override { return len_; }
    size_t wrap_count() const override { return len_ == 0 ? 0 : (len_ - 1) / columns_; }
    std::optional<ui::Point> position_for_index(size_t i, float h) const override {
        if (i > len_) return std::nullopt;
        // The end of a full row stays on that row.
        size_t row = i / columns_, col = i % columns_;
        if (i == len_ && col == 0 && row > 0) --row, col = columns_;
        return ui::Point{static_cast<float>(col) * advance_, static_cast<float>(row) * h};
    }
    size_t closest_index(ui::Point p, float h) const override {
        const auto row = static_cast<size_t>(std::max(0.0f, p.y) / h);
        const float col = std::max(0.0f, p.x) / advance_ + 0.5f;
        const size_t c = std::min(static_cast<size_t>(col), columns_);
        return std::min(row * columns_ + c, len_);
    }

private:
    size_t len_, columns_;
    float advance_;
};

// Shapes ASCII text with MonospaceLine, split at line feeds.
inline input::Layout monospace_layout(const std::string& text, size_t columns,
                                      float line_height = 20) {
    input::Layout layout;
    layout.text = std::make_shared<const std::string>(text);
    layout.line_height = line_height;
    size_t start = 0;
    while (true) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string::npos ? text.size() : lf;
        layout.lines.push_back({start, std::make_shared<MonospaceLine>(end - start, columns)});
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return layout;
}

// An input holding `text` with the caret at `caret`, as if it had been drawn at `bounds`.
inline input::TextState drawn_input(const std::string& text, size_t columns,
                                    ui::Bounds bounds = {{100, 50}, {400, 100}}) {
    input::TextState state;
    RecordingHost host;
    state.set_text(text, host);
    state.store_frame(monospace_layout(text, columns), bounds, 0);
    return state;
}

}  // namespace input_test
