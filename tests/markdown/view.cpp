/*
 * Draws one reply in a test window and turns byte offsets in its text into screen points. The
 * constructor prepares fonts, globals and keys before it opens the window; afterwards
 * run_until_parked lets pending work finish before a test looks at the result. Each draw builds a
 * new Copier from the reply's fields and the global selection. point_of searches through index_at,
 * which clicks, so asking for a point moves the caret.
 */
#include "markdown/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "embedded_assets_fonts.h"
#include "main/assets.h"
#include "markdown/render.h"
#include "markdown/wide.h"
#include "ui/assets.h"
#include "ui/div.h"
#include "ui/text_system.h"

namespace markdown_test {

ui::AnyElement Reply::render(ui::Window& window, ui::Context<Reply>& cx) {
    const Theme& theme = cx.global<Theme>();
    markdown::Copier copier;
    copier.copied = copied;
    // A selection without a key belongs to no element and is not passed on. min and max put a
    // backwards drag in order, since with_selection leaves a reversed range undrawn.
    if (const auto* s = cx.try_global<markdown::Selection>(); s && s->key) {
        copier.selection = markdown::Copier::Selected{*s->key, std::min(s->anchor, s->head),
                                                      std::max(s->anchor, s->head)};
    }
    copier.focus = focus;
    copier.blocks = blocks;
    copier.find = find;
    // Runs on a later click, when the window and context of this draw can no longer be used, so it
    // holds a weak handle and an AsyncApp of its own.
    copier.copy = [self = cx.weak_entity(), app = ui::AsyncApp(cx)](
                      const std::string& key, const std::string& copied_text) mutable {
        app.write_to_clipboard(copied_text);
        self.update(app, [&](Reply& r, ui::Context<Reply>& c) {
            r.copied = key;
            r.copies.emplace_back(key, copied_text);
            // Without this the reply would not be drawn again and the button would keep its old
            // label.
            c.notify();
        });
    };
    return ui::div()
        .size_full()
        .p(ui::px(10))
        .bg(theme.background)
        .text_color(theme.text)
        .font_family("Libre Franklin")
        .text_size(ui::px(16))
        .track_focus(focus)
        .child(ui::div()
                   .w(ui::px(width))
                   .child(markdown::render(*parsed.get(text), theme, "r", copier, window, cx)));
}

ReplyWindow::ReplyWindow(std::string text, float width, Theme theme) {
    std::vector<std::span<const uint8_t>> fonts;
    for (const auto& name : assets::fonts::names()) {
        auto bytes = assets::fonts::find(name);
        fonts.emplace_back(bytes->data(), bytes->size());
    }
    EXPECT_FALSE(cx.text_system().add_fonts(fonts));
    ui::set_asset_source(&Assets::load);
    // The globals must be in place before the window opens, because the first draw already reads
    // the Theme.
    cx.set_global(theme);
    cx.set_global(markdown::Selection{});
    markdown::bind_keys(cx);
    reply = cx.new_entity<Reply>([&](ui::Context<Reply>&) {
        Reply r;
        r.text = std::move(text);
        r.width = width;
        return r;
    });
    // 10 px of padding on each side leave 20 px to spare, so the reply gets its full width.
    window = &cx.open_window({width + 40, 700}, [&](ui::Window&, ui::App&) { return *reply; });
    cx.run_until_parked();
}

ui::Bounds ReplyWindow::bounds(const std::string& id) {
    const auto b = window->bounds_of(id);
    EXPECT_TRUE(b) << "no element " << id;
    // EXPECT_TRUE does not end the test, so a missing element has to yield empty bounds here.
    return b.value_or(ui::Bounds{});
}

void ReplyWindow::click(ui::Point at, int count) {
    cx.move_mouse(*window, at);
    window->mouse_down({at, ui::MouseButton::Left, {}, count});
    cx.run_until_parked();
    // The release comes after the press's pending work, so it meets the state that the press left.
    window->mouse_up({at, ui::MouseButton::Left, {}, count});
    cx.run_until_parked();
}

std::size_t ReplyWindow::index_at(ui::Point at) {
    click(at);
    return selection().anchor;
}

ui::Point ReplyWindow::point_of(const std::string& id, std::size_t byte) {
    const ui::Bounds b = bounds(id);
    const float y = b.origin.y + 5;
    float lo = b.origin.x, hi = b.origin.x + b.size.width;
    // hi stays at a point where the caret lands at or after byte, lo where it lands before. Twenty
    // halvings narrow 400 px to less than a thousandth of a pixel. For byte 0 the search ends at
    // the left edge; for an offset that is not reached on this line it returns the right edge.
    for (int i = 0; i < 20; ++i) {
        const float mid = (lo + hi) / 2;
        if (index_at({mid, y}) < byte) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return {hi, y};
}

}  // namespace markdown_test
