#include "input/shaped_text.h"

namespace input {

Layout shape_layout(ui::TextSystem& text_system, const Display& display, const TextLook& look,
                    float wrap_width) {
    Layout layout;
    layout.text = display.text;
    layout.line_height = look.line_height;
    layout.scale = look.zoom;
    std::vector<ui::TextRun> runs;
    for (const RunSpan& span : display.runs) {
        ui::TextRun run;
        run.length = span.end - span.start;
        run.font = look.font;
        run.color = display.placeholder ? look.placeholder_color : look.color;
        if (span.underline) run.underline = ui::Underline{std::nullopt, 1 * look.zoom, false};
        runs.push_back(run);
    }
    auto lines = text_system.shape_text(*display.text, look.font_size, look.line_height, runs,
                                        {.wrap_width = std::max(wrap_width, 1.0f)});
    size_t start = 0;
    for (auto& line : lines) {
        if (!line) return Layout{{}, display.text, look.line_height, look.zoom};
        const size_t len = line->len();
        layout.lines.push_back({start, std::make_shared<TextSystemLine>(std::move(line))});
        start += len + 1;
    }
    return layout;
}

}  // namespace input
