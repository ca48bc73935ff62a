/*
 * Draws a text input and links the window's input method to it. Each frame runs through
 * request_layout, prepaint and paint in that order: the first captures the look and estimates the
 * height, the second shapes at the real width and plans the drawing, the third draws and hands the
 * layout to the input. That stored layout then answers position queries and gives the next frame
 * lines to reuse. Edits come back through InputBridge, which calls the input's text model with a
 * host made for the call.
 */
#include "input/text_element.h"

#include "input/text_input.h"
#include "theme/theme.h"
#include "ui/context.h"
#include "ui/input_handler.h"
#include "zoom/zoom.h"

namespace input {

namespace {

const Theme& theme_of(const ui::App& app) {
    // Static because a reference to it is returned; a plain local would be gone by then.
    static const Theme fallback = Theme::light();
    const Theme* theme = app.try_global<Theme>();
    return theme ? *theme : fallback;
}

// Typed text and the input method's composition reach the focused input through the window.
// Ranges cross here in UTF-16; the model converts them to bytes and clamps stale ones.
class InputBridge final : public ui::InputHandler {
public:
    // The handle is weak, so a registered handler doesn't keep the input alive.
    explicit InputBridge(ui::WeakEntity<TextInput> input) : input_(std::move(input)) {}

    void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                               ui::Window& window, ui::App& app) override {
        edit(window, app, [&](TextInput& input, Host& host) {
            // The qualified call picks TextState's version, whatever TextInput itself declares
            // under that name.
            input.TextState::replace_text_in_range(range, text, host);
        });
    }
    std::optional<std::string> text_for_range(ui::Utf16Range range, ui::Utf16Range* adjusted,
                                              ui::Window&, ui::App& app) override {
        const TextInput* input = read(app);
        if (!input) return std::nullopt;
        return input->text_for_range(range, adjusted);
    }
    std::optional<ui::Utf16Selection> selected_text_range(ui::Window&, ui::App& app) override {
        const TextInput* input = read(app);
        if (!input) return std::nullopt;
        const Utf16Selection s = input->selected_text_range();
        return ui::Utf16Selection{s.range, s.reversed};
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override {
        const TextInput* input = read(app);
        if (!input) return std::nullopt;
        return input->marked_text_range();
    }
    void unmark_text(ui::Window& window, ui::App& app) override {
        edit(window, app, [&](TextInput& input, Host& host) { input.unmark_text(host); });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                        std::optional<ui::Utf16Range> selected, ui::Window& window,
                                        ui::App& app) override {
        edit(window, app, [&](TextInput& input, Host& host) {
            input.replace_and_mark_text_in_range(range, text, selected, host);
        });
    }
    // Answered from the bounds of the last paint; nothing once the text has changed since.
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, ui::Window&,
                                               ui::App& app) override {
        const TextInput* input = read(app);
        if (!input || !input->last_bounds) return std::nullopt;
        return input->bounds_for_range(range, *input->last_bounds);
    }
    std::optional<size_t> character_index_for_point(ui::Point point, ui::Window&,
                                                    ui::App& app) override {
        const TextInput* input = read(app);
        if (!input) return std::nullopt;
        return input->character_index_for_point(point);
    }

private:
    // Null once the input is gone, which the queries above turn into an empty answer.
    const TextInput* read(ui::App& app) const {
        auto input = input_.upgrade();
        return input ? &input->read(app) : nullptr;
    }
    // Runs fn on the input with a host that lives on the stack for this call, so fn must not keep
    // a reference to it.
    template <class F>
    void edit(ui::Window& window, ui::App& app, F&& fn) {
        input_.update(app, [&](TextInput& input, ui::Context<TextInput>& cx) {
            ViewHost host(&window, cx);
            fn(input, host);
        });
    }

    ui::WeakEntity<TextInput> input_;
};

}  // namespace

// The window is kept as a plain pointer, so it must outlive the element.
TextElement::TextElement(ui::Entity<TextInput> input, ui::Window& window, const ui::App& app)
    : input_(std::move(input)), window_(&window), app_(app) {}

TextLook TextElement::look(ui::ElementContext& cx) const {
    const Theme& theme = theme_of(app_);
    // The values are matched to TextLook's fields by position. Several share a type, so a changed
    // order there would compile and mix up sizes or colours.
    return {cx.font(),   cx.font_size(), cx.line_height(), cx.text_style().color,
            theme.faint, zoom::LEVEL};
}

ui::LayoutId TextElement::request_layout(ui::ElementContext& cx) {
    const TextInput& input = input_.read(app_);
    // The inherited text style is known while measuring; the later phases use what it was.
    look_ = look(cx);
    const TextLook& l = look_;
    float height = l.line_height;
    measured_.reset();
    // The real width isn't known until prepaint, so the text is measured at the width of the last
    // frame. On the first frame there is none, and the input asks for one line's height.
    if (input.last_bounds) {
        measured_ =
            shape_layout(cx.text_system(), display_of(input), l, input.last_bounds->size.width,
                         input.last_layout ? &*input.last_layout : nullptr);
        height = input_height(measured_->visual_line_count(), l.line_height);
    }
    style_.width = ui::percent(100);
    style_.height = ui::px(height);
    return cx.request_layout(style_, {});
}

void TextElement::prepaint(ui::Bounds bounds, ui::ElementContext& cx) {
    const TextInput& input = input_.read(app_);
    const TextLook& l = look_;
    const Display display = display_of(input);
    placeholder_ = display.placeholder;
    // The measuring step's lines serve as they are at its width, and the last frame's where an
    // edit left them alone.
    const Layout* previous = measured_           ? &*measured_
                             : input.last_layout ? &*input.last_layout
                                                 : nullptr;
    layout_ = shape_layout(cx.text_system(), display, l, bounds.size.width, previous);
    // Must wait until shaping is done, because previous may point into measured_.
    measured_.reset();
    plan_ = plan_frame(input, *layout_, bounds, l.zoom);
}

void TextElement::paint(ui::Bounds bounds, ui::ElementContext& cx) {
    // Without a layout there is nothing to draw: either prepaint hasn't run or an earlier paint
    // has already given the layout away.
    if (!layout_) return;
    const TextInput& input = input_.read(app_);
    const Theme& theme = theme_of(app_);
    window_->handle_input(input.focus_handle, std::make_shared<InputBridge>(input_.downgrade()));

    // Text past the visible lines is still painted below, and the clip cuts it off at the input's
    // bounds.
    cx.push_clip(bounds);
    // The selection is painted first so that the text lies on top of it; the caret comes after the
    // text.
    for (const ui::Bounds& quad : plan_.selection) {
        cx.paint_quad({quad, theme.selection, {}, {}, {}});
    }
    ui::Point origin = plan_.text_origin;
    // The placeholder is drawn 3 scaled units to the right of the text origin, while the caret
    // stays where the plan put it.
    if (placeholder_) origin.x += 3 * layout_->scale;
    const ui::Hsla color = placeholder_ ? theme.faint : look_.color;
    for (const Layout::Line& line : layout_->lines) {
        const auto* shaped = dynamic_cast<const TextSystemLine*>(line.wrapped.get());
        if (shaped) cx.paint_text(shaped->line(), origin, color);
        // Moves down by the same block height that Layout uses for positions, so the caret and
        // clicks match the rows drawn. A line that isn't a TextSystemLine is not painted but still
        // takes up its rows.
        origin.y += layout_->line_height * static_cast<float>(line.wrapped->wrap_count() + 1);
    }
    // The plan places a caret whether or not the input has focus, so focus is checked here.
    if (plan_.caret && input.focus_handle.is_focused(*window_)) {
        cx.paint_quad({*plan_.caret, theme.text, {}, {}, {}});
    }
    cx.pop_clip();

    // Must be compared before store_frame replaces the stored layout and layout_ is moved from.
    const bool grew = line_count_changed(input.last_layout, *layout_);
    input_.update(app_, [&](TextInput& t, ui::Context<TextInput>& c) {
        // Layout, bounds and scroll are stored together, because turning a window point into a
        // text offset needs all three from the same frame.
        t.store_frame(std::move(*layout_), bounds, plan_.scroll);
        if (grew) c.notify();
    });
    // Moving out the contents leaves the optional engaged, so it is cleared here; a second paint
    // without a new prepaint then returns at the top.
    layout_.reset();
}

}  // namespace input
