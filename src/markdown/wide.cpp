/*
 * Draws code blocks and tables in a horizontally scrolling area, and the buttons that go with
 * them. The scroll handle, focus and wrap setting sit in a BlockState entity looked up by the
 * block's key, so a later frame with the same key and map continues where the last one stopped.
 * WideBlock::render reads that state to choose between wrapped and scrolling text and to decide
 * whether arrow keys and the wrap button are offered; the button's click writes the state back and
 * notifies, which brings on the next drawing.
 */
#include "markdown/wide.h"

#include "main/composer_tip.h"
#include "ui/app.h"
#include "ui/svg.h"
#include "ui/window.h"
#include "zoom/zoom.h"

namespace markdown {

namespace {

// Distance for one press of an arrow key, before zoom: 48 at a zoom of 1.5.
constexpr float kArrowStep = 32;
// A transparent border keeps its room, so colouring it on hover or focus does not shift the
// contents.
constexpr ui::Hsla kClear{0, 0, 0, 0};

// Finds the state by key and creates it on the first miss. Without a map each call makes a fresh
// entity, so nothing carries over to the next call.
ui::Entity<BlockState> state_of(const std::string& key, const std::shared_ptr<BlockStates>& blocks,
                                ui::App& app) {
    const auto make = [&] {
        return app.new_entity<BlockState>([](ui::Context<BlockState>&) { return BlockState{}; });
    };
    if (!blocks) return make();
    auto it = blocks->find(key);
    if (it == blocks->end()) it = blocks->emplace(key, make()).first;
    return it->second;
}

}  // namespace

void bind_keys(ui::App& app) {
    app.bind_keys({
        ui::KeyBinding("left", ScrollLeft{}, "WideBlock"),
        ui::KeyBinding("right", ScrollRight{}, "WideBlock"),
    });
}

// The label is set for accessibility only; the caller adds the visible text or icon as a child.
ui::Div block_button(ui::ElementId id, const std::string& label, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .id(std::move(id))
        .aria_label(label)
        .flex_row()
        .flex_none()
        .items_center()
        .gap(ui::px(4 * z))
        .p_x(ui::px(8 * z))
        .h(ui::px(28 * z))
        .rounded_full()
        .border(1)
        .border_color(kClear)
        .font_family("Libre Franklin")
        .text_size(ui::px(14 * z))
        .whitespace_nowrap()
        .text_color(theme.muted)
        .cursor_pointer()
        .hover([c = theme.text](ui::StyleRefinement s) { return s.text_color(c).border_color(c); });
}

// The key ties click and feedback together: the click hands it to copy, and the button shows its
// copied look while `copied` holds the same key. Width 28 and no side padding replace the pill's
// own padding, making the button as wide as it is high.
ui::AnyElement Copier::button(const std::string& key, const std::string& text,
                              const Theme& theme) const {
    const float z = zoom::LEVEL;
    const bool is_copied = copied && *copied == key;
    const std::string label = is_copied ? "Copied" : "Copy";
    ui::Div button =
        block_button("copy:" + key, label, theme)
            .w(ui::px(28 * z))
            .p_x(ui::px(0))
            .justify_center()
            .child(ui::svg(is_copied ? "copied.svg" : "copy.svg")
                       .size(ui::px(16 * z))
                       .flex_none()
                       .text_color(theme.muted))
            .on_click([copy = copy, key, text](const ui::ClickEvent&, ui::Window&, ui::App&) {
                if (copy) copy(key, text);
            });
    return std::move(button).tooltip([label, theme] { return composer_tip(label, theme); });
}

ui::AnyElement WideBlock::render(ui::Window& window, ui::App& app) {
    const float z = zoom::LEVEL;
    ui::Entity<BlockState> entity = state_of(key, blocks, app);
    const BlockState& state = entity.read(app);  // read while drawing: its changes redraw
    const bool wrap = state.wrap;
    // Read before this frame's area is built, so it rests on what the scroll handle already knows.
    const bool overflow = state.scroll.max_offset().x > 0;

    ui::Div area = ui::div()
                       .id("contents")
                       .overflow_x_scroll()
                       .track_scroll(state.scroll)
                       .border(1)
                       .border_color(kClear)
                       .child(std::move(content));
    // Only an overflowing block takes focus and the "WideBlock" key context, so the arrow bindings
    // do not reach blocks with nothing to scroll.
    if (overflow) {
        const ui::ScrollHandle scroll = state.scroll;
        area = std::move(area)
                   .track_focus(state.focus)
                   .key_context("WideBlock")
                   .when(state.focus.is_focused(window),
                         [c = theme.text](ui::Div d) { return std::move(d).border_color(c); })
                   .on_action<ScrollLeft>([scroll](const ScrollLeft&, ui::Window& w, ui::App&) {
                       // The captured handle is const inside the handler, so a copy is scrolled;
                       // this relies on copies sharing one position. Left adds to the offset and
                       // right subtracts from it.
                       ui::ScrollHandle(scroll).scroll_by({kArrowStep * zoom::LEVEL, 0});
                       w.refresh();
                   })
                   .on_action<ScrollRight>([scroll](const ScrollRight&, ui::Window& w, ui::App&) {
                       ui::ScrollHandle(scroll).scroll_by({-kArrowStep * zoom::LEVEL, 0});
                       w.refresh();
                   });
    }

    ui::Div outer = ui::div().id("block:" + key).min_w(ui::px(0));
    // Tables end here, without bar, padding or background, and their wrap setting plays no part.
    if (!tools) return std::move(outer).child(std::move(area));

    area = std::move(area)
               .p_x(ui::px(16 * z))
               .p_y(ui::px(12 * z))
               .text_size(ui::px(14 * z))
               .line_height(ui::px(22 * z));
    // A RichText inside reads this white space setting in request_layout: under nowrap it ignores
    // the width it is offered, and its long lines make the area scroll.
    area =
        wrap ? std::move(area).w_full().whitespace_normal() : std::move(area).whitespace_nowrap();

    ui::Div bar = ui::div()
                      .flex_row()
                      .items_center()
                      .gap(ui::px(4 * z))
                      .p_y(ui::px(4 * z))
                      .pl(ui::px(16 * z))
                      .pr(ui::px(8 * z))
                      .border_b(1)
                      .border_color(theme.border)
                      .child(ui::div()
                                 .flex_1()
                                 .min_w(ui::px(0))
                                 .truncate()
                                 .text_size(ui::px(12 * z))
                                 .text_color(theme.muted)
                                 .font_family("Menlo")
                                 .child(tools->lang.value_or("")));
    // Wrapped text may no longer overflow, so testing overflow alone would take away the button
    // needed to unwrap it.
    if (overflow || wrap) {
        const std::string label = wrap ? "Unwrap" : "Wrap";
        bar = std::move(bar).child(
            block_button("wrap", label, theme)
                .child(label)
                .on_click([entity](const ui::ClickEvent&, ui::Window&, ui::App& a) {
                    entity.update(a, [](BlockState& s, ui::Context<BlockState>& c) {
                        s.wrap = !s.wrap;
                        c.notify();
                    });
                }));
    }
    // The copy button is moved out here, as the content was above, so a WideBlock can be rendered
    // only once.
    bar = std::move(bar).child(std::move(tools->copy));

    return std::move(outer)
        .bg(theme.surface)
        .rounded(12 * z)
        .child(std::move(bar))
        .child(std::move(area));
}

}  // namespace markdown
