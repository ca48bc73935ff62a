#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/copier.h"
#include "markdown/model.h"
#include "markdown/parsed.h"
#include "theme/theme.h"
#include "ui/div.h"
#include "ui/text_system.h"

namespace ui {
class App;
class Window;
}  // namespace ui

// Drawing the block model inside a transcript row. Every element is keyed from the caller's
// prefix ("{prefix}.{i}" for block i), so selection, copy buttons and wide blocks find the same
// element again on the next frame. Offsets are UTF-8 bytes throughout.
namespace markdown {

// How a run of text is styled: body text, a heading, a table's header cell, a code block.
enum TextKind : std::uint8_t { BodyText = 0, HeadingText = 1, HeaderCell = 2, CodeText = 3 };

// The blocks as a column.
ui::AnyElement render(const BlockList& blocks, const Theme& theme, const std::string& prefix,
                      const Copier& copier, ui::Window& window, ui::App& app);

// What the top-level blocks of a text that keeps growing (a reply being written) keep from frame
// to frame: the size each was last drawn at, so that a block that did not change and lies out of
// view takes its room without being built, laid out or painted.
struct Kept {
    struct Entry {
        Blocks list;  // the blocks it was last drawn in, at its own index
        float width = -1, height = 0;
        float zoom = 0, window = 0;  // the zoom and the window's width then
        bool wrap = false;           // a code block's wrap setting then
    };
    std::vector<std::shared_ptr<Entry>> entries;
};

// The same column, its unchanged blocks drawn from `kept` while out of view.
ui::AnyElement render(const Blocks& blocks, const Theme& theme, const std::string& prefix,
                      const Copier& copier, ui::Window& window, Kept& kept);

// One run of styled text that can be selected with the mouse (1, 2 and 3 clicks, drags) and
// whose web links open on a click. Its element id is the key.
ui::Div inline_el(std::string key, const Inline& run, const Theme& theme, std::uint8_t kind,
                  const Copier& copier);

// The text of a run as drawn (a header cell's letters in capitals) and its runs, with the first
// find match and the selection highlighted; a selection that does not fit the text is left out.
struct Styled {
    std::string text;
    std::vector<ui::TextRun> runs;
};
Styled styled(const std::string& key, const Inline& run, const Theme& theme, std::uint8_t kind,
              const Copier& copier);

// A plain text, selectable like rendered Markdown.
ui::Div selectable(std::string key, std::string_view text, const Theme& theme,
                   const Copier& copier);

// The runs cut at start and end, the pieces between them on `colour` in place of any
// background of their own. Unchanged when start is not before end.
std::vector<ui::TextRun> with_selection(std::vector<ui::TextRun> runs, std::size_t start,
                                        std::size_t end, ui::Hsla colour);

// Whether a click on a link with this address opens it: web addresses only.
bool opens(std::string_view url);

}  // namespace markdown
