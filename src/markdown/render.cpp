/*
 * Turns parsed blocks into interface elements, with quotes and list items recursing through
 * column() and block(). One render() builds the whole list at once. The other wraps each top-level
 * block in a KeptBlock, which is either built and measured during layout, or takes up the size
 * noted in its Kept entry and is built in prepaint if in view. Sizes noted in one frame decide
 * which blocks can wait in the next. Element keys are paths of indices: under prefix m, block 2
 * being a list, the first block of its second item has key m.2.1.0.
 */
#include "markdown/render.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "api/white_space.h"
#include "markdown/wide.h"
#include "tiles/tiles.h"
#include "ui/app.h"
#include "ui/list_item.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace markdown {

namespace {

// Holds references only, so a Pass must not outlive the call that builds with it; blocks built
// later make a new one from what their closure keeps.
struct Pass {
    const Theme& theme;
    const Copier& copier;
    ui::Window& window;
    ui::App& app;
};

ui::AnyElement column(const BlockList& blocks, const std::string& prefix, float gap, Pass& pass);

// A text that tiles::address accepts is tried as a tile first; when tiles::draw gives nothing, it
// falls through to ordinary text.
ui::AnyElement paragraph(const Paragraph& p, const std::string& key, Pass& pass) {
    if (auto tile = tiles::address(p.text.text)) {
        auto drawn = tiles::draw(pass.copier.tiles, p.text.text, api::trim_white(p.text.text),
                                 tile->link, pass.theme);
        if (drawn) return std::move(*drawn);
    }
    return ui::div().child(inline_el(key, p.text, pass.theme, BodyText, pass.copier));
}

// The index counts within the heading's own list, so a heading that opens a quote or list item
// gets no extra space either. Elsewhere the padding adds to the column's gap: 12 + 8 = 20 px at
// the top level at zoom 1.
ui::AnyElement heading(const Heading& h, const std::string& key, std::size_t i, Pass& pass) {
    const float z = zoom::LEVEL;
    const float size = h.level == 1 ? 24 : h.level == 2 ? 20 : 18;
    return ui::div()
        .when(i > 0, [z](ui::Div d) { return std::move(d).pt(ui::px(8 * z)); })
        .text_size(ui::px(size * z))
        .child(inline_el(key, h.text, pass.theme, HeadingText, pass.copier));
}

ui::AnyElement code(const Code& c, const std::string& key, Pass& pass) {
    // inline_el draws an Inline, so the code becomes one span without marks.
    Inline text;
    text.append(c.text, Marks{});
    // The key must stay the one the caching render() looks up in copier.blocks, or a change of
    // wrapping would go unnoticed there.
    WideBlock block{key, pass.theme, pass.copier.blocks,
                    inline_el(key, text, pass.theme, CodeText, pass.copier),
                    CodeTools{pass.copier.button(key, c.text, pass.theme), c.language}};
    return block.render(pass.window, pass.app);
}

ui::AnyElement list(const List& l, const std::string& key, Pass& pass) {
    const float z = zoom::LEVEL;
    ui::Div rows = ui::div().flex_col().gap(ui::px(4 * z));
    for (std::size_t j = 0; j < l.items.size(); ++j) {
        // Numbers follow position, not the source: a start of 3 gives the item at index 2 the
        // marker "5.".
        const std::string marker = l.start ? std::to_string(*l.start + j) + "." : "\u2022";
        rows = std::move(rows).child(ui::div()
                                         .flex_row()
                                         .gap(ui::px(8 * z))
                                         .child(ui::div()
                                                    .flex_none()
                                                    .min_w(ui::px(16 * z))
                                                    .text_color(pass.theme.muted)
                                                    .child(marker))
                                         .child(ui::div().flex_1().min_w(ui::px(0)).child(column(
                                             l.items[j], key + "." + std::to_string(j), 8, pass))));
    }
    return rows;
}

ui::AnyElement table(const Table& t, const std::string& key, Pass& pass) {
    const float z = zoom::LEVEL;
    const std::size_t columns = t.alignments.size();
    // Five columns at zoom 1 ask for at least 400 px, however narrow the pane is.
    ui::Div grid = ui::div()
                       .flex_col()
                       .w_full()
                       .min_w(ui::px(static_cast<float>(columns) * 80 * z))
                       .text_size(ui::px(14 * z));
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& cells = t.rows[r];
        ui::Div row = ui::div().flex_row();
        if (r == 0) row = std::move(row).text_size(ui::px(12 * z));
        // The last row gets no line below it, so a table with a header alone has none.
        if (r + 1 < t.rows.size()) {
            row = std::move(row).border_b(1).border_color(r == 0 ? pass.theme.border
                                                                 : pass.theme.surface_strong);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // A cell beyond the known columns counts as None, which is drawn at the start just
            // like Left.
            const Align align = c < columns ? t.alignments[c] : Align::None;
            ui::Div cell = ui::div().flex_col().flex_1().min_w(ui::px(0)).p_y(ui::px(8 * z));
            if (c + 1 < cells.size()) cell = std::move(cell).pr(ui::px(16 * z));
            cell = align == Align::Center  ? std::move(cell).items_center()
                   : align == Align::Right ? std::move(cell).items_end()
                                           : std::move(cell).items_start();
            const std::string cell_key = key + "." + std::to_string(r) + "." + std::to_string(c);
            // Items aligned to start, center or end are not stretched to the cell, so the maximum
            // width is what holds long text within it.
            row = std::move(row).child(
                std::move(cell).child(inline_el(cell_key, cells[c], pass.theme,
                                                r == 0 ? HeaderCell : BodyText, pass.copier)
                                          .max_w(ui::percent(100))));
        }
        grid = std::move(grid).child(std::move(row));
    }
    WideBlock block{key, pass.theme, pass.copier.blocks, std::move(grid), std::nullopt};
    return block.render(pass.window, pass.app);
}

// The last branch takes what is left, which is Table: a new kind in the variant fails to compile
// there until it gets a branch of its own. The index matters to headings only.
ui::AnyElement block(const Block& b, const std::string& key, std::size_t i, Pass& pass) {
    const float z = zoom::LEVEL;
    return std::visit(
        [&](const auto& v) -> ui::AnyElement {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Paragraph>) {
                return paragraph(v, key, pass);
            } else if constexpr (std::is_same_v<T, Heading>) {
                return heading(v, key, i, pass);
            } else if constexpr (std::is_same_v<T, Code>) {
                return code(v, key, pass);
            } else if constexpr (std::is_same_v<T, Quote>) {
                // The rule is a bar of its own rather than a one-sided border, whose painted
                // ring leaves hairlines along the other sides.
                return ui::div()
                    .flex_row()
                    .child(ui::div().w(ui::px(2)).flex_none().bg(pass.theme.border))
                    .child(ui::div()
                               .flex_1()
                               .min_w(ui::px(0))
                               .pl(ui::px(16 * z))
                               .child(column(v.blocks, key, 12, pass)));
            } else if constexpr (std::is_same_v<T, List>) {
                return list(v, key, pass);
            } else if constexpr (std::is_same_v<T, Rule>) {
                return ui::div().h(ui::px(1 * z)).bg(pass.theme.surface_strong);
            } else {
                return table(v, key, pass);
            }
        },
        b.kind);
}

ui::AnyElement column(const BlockList& blocks, const std::string& prefix, float gap, Pass& pass) {
    ui::Div out = ui::div().flex_col().gap(ui::px(gap * zoom::LEVEL)).min_w(ui::px(0));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        out = std::move(out).child(block(blocks[i], prefix + "." + std::to_string(i), i, pass));
    }
    return out;
}

// A top-level block that stands in for itself with the size it was last drawn at: built only
// once its place is known to be in view, then laid out on its own there. When it is built for
// the first time (`eager`), it is laid out with the column and its size is noted.
class KeptBlock : public ui::Element, public ui::Measurer {
public:
    using Build = std::function<ui::AnyElement()>;
    KeptBlock(std::shared_ptr<Kept::Entry> entry, Blocks list, float window, bool wrap, Build build,
              bool eager)
        : entry_(std::move(entry)),
          list_(std::move(list)),
          window_(window),
          wrap_(wrap),
          build_(std::move(build)),
          eager_(eager) {}

    // A block that waits asks only for a measured leaf. The keys and text style in force here are
    // saved, because prepaint builds the block outside this nesting.
    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        if (eager_) {
            built_ = build_();
            built_.request_layout(cx);
            return built_.layout_id();
        }
        keys_ = cx.keys();
        inherited_ = cx.text_style();
        static const ui::Style kLeaf;
        return cx.request_measured_layout(kLeaf, *this);
    }

    // The height is not worked out again for another width. With 600 by 84 noted and a known width
    // of 580, this answers 580 by 84, and prepaint deals with the difference.
    ui::Size measure(std::optional<float> known_width, std::optional<float> known_height,
                     ui::AvailableSpace, ui::AvailableSpace) override {
        return {known_width.value_or(entry_->width), known_height.value_or(entry_->height)};
    }
    bool keeps_its_size() const override { return true; }

    void prepaint(ui::Bounds bounds, ui::ElementContext& cx) override {
        if (eager_) {
            note(bounds.size);
            built_.prepaint(cx);
            return;
        }
        const std::optional<ui::Bounds> clip = cx.clip();
        // Without a clip the block counts as shown; one that merely touches the clip's edge
        // overlaps by zero height and does not.
        const bool shown = !clip || bounds.intersect(*clip).size.height > 0;
        if (!shown) {
            // A width it was not measured at: measured again when next drawn.
            if (std::abs(bounds.size.width - entry_->width) > 0.5f) {
                // render() takes a negative width as not measured, so the next frame builds this
                // block eagerly.
                entry_->width = -1;
                cx.redraw_requested = true;
            }
            return;
        }
        built_ = build_();
        const ui::ElementKeys saved = cx.keys();
        // With the saved keys and style the block is laid out as if built in its place in the
        // tree; both are put back afterwards so later elements are not affected.
        cx.set_keys(keys_);
        cx.push_text_style(inherited_);
        built_.request_layout(cx);
        cx.pop_text_style();
        cx.set_keys(saved);
        // Only the width is imposed; the height comes from the content and may differ from the
        // room reserved.
        cx.layout.compute_item(built_.layout_id(), bounds.size.width);
        const ui::Size size = cx.layout.bounds(built_.layout_id()).size;
        ui::place_item(built_, bounds.origin, cx);
        // It takes other room than it had (its wrapping was switched): the next frame gives it.
        if (std::abs(size.height - entry_->height) > 0.5f) cx.redraw_requested = true;
        // Must follow the comparison above, since it overwrites the height compared there.
        note(size);
    }

    void paint(ui::Bounds, ui::ElementContext& cx) override {
        // Nothing was built if prepaint found the block out of view.
        if (built_) built_.paint(cx);
    }

private:
    // Records what render() compares next time. Holding the list also keeps it alive, so a new
    // list cannot reuse its address and pass for it.
    void note(ui::Size size) {
        *entry_ = {list_, size.width, size.height, zoom::LEVEL, window_, wrap_};
    }

    // Shared with the caller's Kept, so the noted size outlasts this element.
    std::shared_ptr<Kept::Entry> entry_;
    Blocks list_;
    float window_;
    bool wrap_;
    Build build_;
    bool eager_;
    ui::AnyElement built_;
    // Set only for a block that waits; an eager one is laid out in place.
    ui::ElementKeys keys_;
    ui::TextStyle inherited_;
};

}  // namespace

ui::AnyElement render(const BlockList& blocks, const Theme& theme, const std::string& prefix,
                      const Copier& copier, ui::Window& window, ui::App& app) {
    Pass pass{theme, copier, window, app};
    return column(blocks, prefix, 12, pass);
}

// The list must not be null. Entries belong to blocks by index, so a block inserted at the front
// makes the later ones compare against their former neighbours.
ui::AnyElement render(const Blocks& blocks, const Theme& theme, const std::string& prefix,
                      const Copier& copier, ui::Window& window, Kept& kept) {
    const float z = zoom::LEVEL, window_width = window.viewport_size().width;
    // What the blocks built later draw with: the frame outlives their building, the caller's
    // context does not, so they reach the application through the window.
    struct Shared {
        Blocks blocks;
        // Held by reference, unlike the copier, so the theme must outlive the returned elements.
        const Theme& theme;
        Copier copier;
        ui::Window& window;
        ui::App& app;
    };
    auto shared =
        std::make_shared<const Shared>(Shared{blocks, theme, copier, window, window.app()});
    const std::size_t n = blocks->size();
    // Entries past the end are dropped; added ones have no list yet, which makes their blocks
    // eager.
    if (kept.entries.size() > n) kept.entries.resize(n);
    while (kept.entries.size() < n) kept.entries.push_back(std::make_shared<Kept::Entry>());

    ui::Div out = ui::div().flex_col().gap(ui::px(12 * z)).min_w(ui::px(0));
    for (std::size_t i = 0; i < n; ++i) {
        const Block& b = (*blocks)[i];
        // The noted size is reused only if zoom, window width, wrapping and the block itself are
        // unchanged. The same list pointer settles the last point without a deep comparison. When
        // a text grows from 5 blocks to 6 and its fifth changes, blocks 0 to 3 keep their sizes
        // while 4 and 5 are built.
        const Kept::Entry& e = *kept.entries[i];
        const auto* p = std::get_if<Paragraph>(&b.kind);
        // A tile is drawn every frame: its view follows where it is drawn.
        const bool tile = p && tiles::address(p->text.text);
        std::string key = prefix + "." + std::to_string(i);
        // Switching a code block's wrapping changes its height.
        bool wrap = false;
        if (std::holds_alternative<Code>(b.kind) && copier.blocks) {
            const auto state = copier.blocks->find(key);
            wrap = state != copier.blocks->end() && state->second.read(window.app()).wrap;
        }
        // In a resized window every block is built until the list settles.
        const bool same = e.list && e.width >= 0 && e.zoom == z && e.window == window_width &&
                          e.wrap == wrap && i < e.list->size() &&
                          (e.list == blocks || (*e.list)[i] == b);
        // Runs in layout or in prepaint, after render() has returned, so it captures by value; the
        // shared pointer keeps the blocks and copier alive for the new Pass.
        auto build = [shared, i, key]() {
            Pass pass{shared->theme, shared->copier, shared->window, shared->app};
            return block((*shared->blocks)[i], key, i, pass);
        };
        out = std::move(out).child(KeptBlock(kept.entries[i], blocks, window_width, wrap,
                                             std::move(build), tile || !same));
    }
    return out;
}

}  // namespace markdown
