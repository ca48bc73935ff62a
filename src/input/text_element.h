#pragma once

#include <optional>

#include "input/frame_plan.h"
#include "input/layout.h"
#include "input/shaped_text.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/entity.h"

namespace input {

class TextInput;

// The element that measures, scrolls and paints a text input, and stores what it drew back
// into the input for the questions asked between frames.
class TextElement final : public ui::Element {
public:
    TextElement(ui::Entity<TextInput> input, ui::Window& window, const ui::App& app);

    ui::LayoutId request_layout(ui::ElementContext& cx) override;
    void prepaint(ui::Bounds bounds, ui::ElementContext& cx) override;
    void paint(ui::Bounds bounds, ui::ElementContext& cx) override;

private:
    TextLook look(ui::ElementContext& cx) const;

    ui::Entity<TextInput> input_;
    ui::Window* window_;
    ui::AsyncApp app_;
    // From prepaint to paint of one frame.
    ui::Style style_;  // the layout engine reads it until the frame ends
    TextLook look_;
    std::optional<Layout> measured_;  // from the measuring step to prepaint
    std::optional<Layout> layout_;
    FramePlan plan_;
    bool placeholder_ = false;
};

}  // namespace input
