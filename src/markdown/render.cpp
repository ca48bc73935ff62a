#include "markdown/render.h"

#include <string>
#include <utility>

#include "api/white_space.h"
#include "markdown/wide.h"
#include "tiles/tiles.h"
#include "ui/app.h"
#include "zoom/zoom.h"

namespace markdown {

namespace {

struct Pass {
    const Theme& theme;
    const Copier& copier;
    ui::Window& window;
    ui::App& app;
};

ui::AnyElement column(const BlockList& blocks, const std::string& prefix, float gap, Pass& pass);

ui::AnyElement paragraph(const Paragraph& p, const std::string& key, Pass& pass) {
    if (auto tile = tiles::address(p.text.text)) {
        auto drawn = tiles::draw(pass.copier.tiles, p.text.text, api::trim_white(p.text.text),
                                 tile->link, pass.theme);
        if (drawn) return std::move(*drawn);
    }
    return ui::div().child(inline_el(key, p.text, pass.theme, BodyText, pass.copier));
}

ui::AnyElement heading(const Heading& h, const std::string& key, std::size_t i, Pass& pass) {
    const float z = zoom::LEVEL;
    const float size = h.level == 1 ? 24 : h.level == 2 ? 20 : 18;
    return ui::div()
        .when(i > 0, [z](ui::Div d) { return std::move(d).pt(ui::px(8 * z)); })
        .text_size(ui::px(size * z))
        .child(inline_el(key, h.text, pass.theme, HeadingText, pass.copier));
}

ui::AnyElement code(const Code& c, const std::string& key, Pass& pass) {
    Inline text;
    text.append(c.text, Marks{});
    WideBlock block{key, pass.theme, pass.copier.blocks,
                    inline_el(key, text, pass.theme, CodeText, pass.copier),
                    CodeTools{pass.copier.button(key, c.text, pass.theme), c.language}};
    return block.render(pass.window, pass.app);
}

ui::AnyElement list(const List& l, const std::string& key, Pass& pass) {
    const float z = zoom::LEVEL;
    ui::Div rows = ui::div().flex_col().gap(ui::px(4 * z));
    for (std::size_t j = 0; j < l.items.size(); ++j) {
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
    ui::Div grid = ui::div()
                       .flex_col()
                       .w_full()
                       .min_w(ui::px(static_cast<float>(columns) * 80 * z))
                       .text_size(ui::px(14 * z));
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
        const auto& cells = t.rows[r];
        ui::Div row = ui::div().flex_row();
        if (r == 0) row = std::move(row).text_size(ui::px(12 * z));
        if (r + 1 < t.rows.size()) {
            row = std::move(row).border_b(1).border_color(r == 0 ? pass.theme.border
                                                                 : pass.theme.surface_strong);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Align align = c < columns ? t.alignments[c] : Align::None;
            ui::Div cell = ui::div().flex_col().flex_1().min_w(ui::px(0)).p_y(ui::px(8 * z));
            if (c + 1 < cells.size()) cell = std::move(cell).pr(ui::px(16 * z));
            cell = align == Align::Center  ? std::move(cell).items_center()
                   : align == Align::Right ? std::move(cell).items_end()
                                           : std::move(cell).items_start();
            const std::string cell_key = key + "." + std::to_string(r) + "." + std::to_string(c);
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

}  // namespace

ui::AnyElement render(const BlockList& blocks, const Theme& theme, const std::string& prefix,
                      const Copier& copier, ui::Window& window, ui::App& app) {
    Pass pass{theme, copier, window, app};
    return column(blocks, prefix, 12, pass);
}

}  // namespace markdown
