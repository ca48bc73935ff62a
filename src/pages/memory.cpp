// The Memory page: the current agent's memory blocks with their size against their limit.
#include "pages/memory.h"

#include <algorithm>

#include "api/white_space.h"
#include "controls/controls.h"
#include "main/text.h"
#include "main/velmora.h"
#include "ui/div.h"
#include "zoom/zoom.h"

namespace pages {
namespace {

// Characters as a person counts them in a limit: Unicode scalar values, not bytes.
std::uint64_t characters(std::string_view text) {
    // In UTF-8 each scalar value has exactly one byte that is not of the form 10xxxxxx, so
    // counting those bytes counts the characters. "né" is the three bytes 6E C3 A9; A9 is skipped
    // and the result is 2.
    return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

}  // namespace

std::vector<api::MemoryBlock> memory_order(std::vector<api::MemoryBlock> blocks) {
    // The sort has to be stable: two pinned blocks, or two unpinned ones, compare as equal, and
    // only stability keeps them in the order they came in. With B and D pinned, a, B, c, D becomes
    // B, D, a, c.
    std::stable_sort(
        blocks.begin(), blocks.end(),
        [](const api::MemoryBlock& a, const api::MemoryBlock& b) { return a.pinned && !b.pinned; });
    return blocks;
}

std::string memory_facts(const api::MemoryBlock& block) {
    std::string facts = group(characters(block.value));
    // A limit of 0 stands for no limit, so it is left out instead of being shown as "/ 0".
    if (block.limit != 0) facts += " / " + group(block.limit);
    if (block.pinned) facts += " · Pinned";
    if (block.read_only) facts += " · Read-only";
    return facts;
}

}  // namespace pages

ui::AnyElement Velmora::render_memory(const Theme& theme) {
    const float z = zoom::LEVEL;
    ui::Div content = ui::div().flex_col().gap(ui::px(32 * z));
    // An unset list means the blocks have not arrived yet, while a set but empty one means the
    // agent has none, so the two get different notes.
    if (!memory) {
        content = std::move(content).child(loading_note(theme));
    } else if (memory->empty()) {
        content =
            std::move(content).child(ui::div().text_color(theme.muted).child("No memory yet."));
    }
    // In the loading case the fallback is an empty list and the loop adds nothing. The sort works
    // on a copy, so the stored order stays as it was, and that sorted copy lives until the loop
    // ends, which keeps the block reference valid.
    for (const api::MemoryBlock& block :
         pages::memory_order(memory.value_or(std::vector<api::MemoryBlock>{}))) {
        ui::Div item =
            ui::div()
                .flex_col()
                .gap(ui::px(8 * z))
                .child(ui::div()
                           .flex_row()
                           .items_baseline()
                           .justify_between()
                           .gap(ui::px(12 * z))
                           .child(controls::display(block.label, 20).text_color(theme.text))
                           .child(ui::div()
                                      .flex_none()
                                      .text_size(ui::px(12 * z))
                                      .text_color(theme.muted)
                                      .child(pages::memory_facts(block))));
        if (!block.description.empty()) {
            item = std::move(item).child(ui::div()
                                             .text_size(ui::px(14 * z))
                                             .text_color(theme.muted)
                                             .child(block.description));
        }
        // Blank means nothing but white space, while the facts line still counts the raw text: a
        // value of three spaces shows a size of 3 with "Empty." below it.
        const bool blank = api::trim_white(block.value).empty();
        item = std::move(item).child(ui::div()
                                         .pt(ui::px(4 * z))
                                         .text_color(theme.text_soft)
                                         .child(blank ? std::string("Empty.") : block.value));
        content = std::move(content).child(std::move(item));
    }
    return page_body("memory", std::move(content));
}
