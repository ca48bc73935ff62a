#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/color.h"
#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/element_state.h"
#include "ui/events.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "ui/text_system.h"

class QPainter;

namespace ui {

// An image in memory: straight RGBA, row by row.
struct Pixels {
    int width = 0, height = 0;
    std::vector<Rgba> data;
    Rgba at(int x, int y) const { return data[static_cast<size_t>(y * width + x)]; }
};

// One drawn frame of a window: the element tree laid out, prepainted and painted into a scene,
// plus everything mouse dispatch, focus and tests need to ask about it. The window builds a new
// frame whenever something notified or hover changed, paints it, and sends mouse events to the
// latest one.
class Frame {
public:
    struct Options {
        Size viewport;
        float rem_size = 16;
        std::optional<Point> mouse_position;  // none: the mouse is outside the window
        // The time the frame shows (the executor's clock); none: the steady clock's now.
        std::optional<std::chrono::steady_clock::time_point> now;
    };
    Frame(AnyElement root, Options options, TextSystem& text_system, ElementStateStore& state);
    ~Frame();
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Size viewport() const { return options_.viewport; }
    // Layout changed something a view reads while rendering (a scroll handle's maximum offset):
    // the window should draw one more frame.
    bool wants_another_frame() const { return another_frame_; }

    // Drawing
    void paint(QPainter& painter) const;
    Pixels rasterize(float scale = 1, Hsla clear = {0, 0, 0, 0}) const;
    const Scene& scene() const { return cx_->scene; }

    // When the frame wants a successor without any input (an animation runs, a tooltip waits
    // out its delay); none: it can stay as it is.
    std::optional<std::chrono::steady_clock::time_point> next_frame() const {
        return cx_->next_frame();
    }

    // Mouse dispatch. Handlers run in the capture phase from the root down to the target, then in
    // the bubble phase back up, until one calls stop_propagation().
    struct DispatchResult {
        bool redraw = false;  // hover changed on an element that shows or reports it, or a scroll
    };
    DispatchResult mouse_down(const MouseDownEvent& event, Window& window, App& app);
    DispatchResult mouse_up(const MouseUpEvent& event, Window& window, App& app);
    DispatchResult mouse_move(const MouseMoveEvent& event, Window& window, App& app);
    DispatchResult scroll_wheel(const ScrollWheelEvent& event, Window& window, App& app);
    // Files dropped from outside: the innermost element under the point that takes drops
    // gets them, and nothing else.
    DispatchResult file_drop(const FileDropEvent& event, Window& window, App& app);
    // What views asked to run once the frame is laid out (with the window).
    std::vector<std::function<void(Window&, App&)>>& after_layout() { return cx_->after_layout; }
    // The mouse left the window.
    DispatchResult mouse_exited(Window& window, App& app);
    void stop_propagation() { cx_->propagating = false; }
    bool propagating() const { return cx_->propagating; }

    // The cursor the element under the mouse asks for.
    CursorStyle cursor() const;
    // The focus handle a mouse-down at `point` focuses: the innermost focus-tracking element
    // under it.
    std::optional<FocusId> focus_target_at(Point point) const;

    // The focus path for a focus handle: the dispatch nodes from the root down to the element
    // that tracks it (empty when no element does). Without a focus, the root alone.
    std::vector<const DispatchNode*> dispatch_path(std::optional<FocusId> focus) const;
    const std::vector<DispatchNode>& dispatch_nodes() const { return cx_->dispatch_nodes; }

    // Inspection for tests.
    std::vector<ElementId> ids() const;
    std::optional<Bounds> bounds_of(const ElementId& id) const;
    bool has_id(const ElementId& id) const { return bounds_of(id).has_value(); }
    const std::vector<ElementContext::PaintedText>& texts() const { return cx_->painted_texts; }
    bool has_text(std::string_view text) const;
    // Accessible labels elements carry, with their bounds and ids.
    const std::vector<ElementContext::Labelled>& labels() const { return cx_->labels; }
    std::optional<std::string> label_of(const ElementId& id) const;
    const std::vector<ElementContext::NativePlacement>& native_views() const {
        return cx_->native_views;
    }

private:
    void dispatch(const AnyMouseEvent& event, Window& window, App& app);
    DispatchResult update_hover(std::optional<Point> position, Window& window, App& app);

    Options options_;
    AnyElement root_;
    std::unique_ptr<ElementContext> cx_;
    bool another_frame_ = false;
};

}  // namespace ui
