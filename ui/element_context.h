#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ui/element.h"
#include "ui/element_state.h"
#include "ui/events.h"
#include "ui/key_dispatch.h"
#include "ui/layout.h"
#include "ui/scene.h"
#include "ui/style.h"
#include "ui/text_system.h"

namespace ui {

using HitboxId = uint32_t;
inline constexpr HitboxId kNoHitbox = UINT32_MAX;

using AnyMouseEvent =
    std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, ScrollWheelEvent, FileDropEvent>;

// Listeners get every mouse event in both phases and decide for themselves (usually: is my hit
// area hovered?).
using MouseListener = std::function<void(const AnyMouseEvent&, DispatchPhase, Window&, App&)>;

// One element on the key-dispatch tree: what the focus path is made of.
struct DispatchNode {
    uint32_t parent = UINT32_MAX;
    std::string key_context;  // empty: none
    std::optional<FocusId> focus;
    std::vector<ActionHandlerEntry> action_handlers;
};

struct Hitbox {
    Bounds bounds;  // already clipped by the content mask
    HitboxId parent = kNoHitbox;
    bool occludes = false;
    bool shows_hover = false;  // its look changes with hover: a change needs a redraw
};

// What elements see while a frame is built: text, layout, state, hit areas, listeners, painting.
class ElementContext {
public:
    using Clock = std::chrono::steady_clock;

    ElementContext(TextSystem& text_system, ElementStateStore& state, float rem_size,
                   std::optional<Point> mouse_position);

    // The window's size and the time the frame is drawn for (animations and tooltips read it).
    Size viewport() const { return viewport_; }
    Clock::time_point now() const { return now_; }
    void set_frame(Size viewport, Clock::time_point now) {
        viewport_ = viewport;
        now_ = now;
    }
    // Asks for another frame by `when` (a running animation, a tooltip's delay).
    void request_frame_at(Clock::time_point when);
    std::optional<Clock::time_point> next_frame() const { return next_frame_; }

    TextSystem& text_system() { return text_system_; }
    float rem_size() const { return rem_size_; }
    std::optional<Point> mouse_position() const { return mouse_position_; }
    float resolve(Length l, float percent_base) const;

    // Inherited text style
    const TextStyle& text_style() const { return text_styles_.back().style; }
    void push_text_style(const TextStyleRefinement& refinement);
    // A whole style, as an element saw it earlier in the frame (items laid out in prepaint).
    void push_text_style(const TextStyle& style);
    void pop_text_style();
    float font_size() const;    // of the current text style, in pixels
    float line_height() const;  // of the current text style, in pixels
    Font font() const;

    // Layout (request_layout phase)
    LayoutId request_layout(const Style& style, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, Measurer& measurer);
    // Bounds after layout (prepaint and paint phases), moved by the element offset.
    Bounds layout_bounds(LayoutId id) const;
    // Moves what prepaints next by `delta` (scrolled content, list items), on top of any offset
    // already pushed.
    void push_element_offset(Point delta);
    void pop_element_offset();
    Point element_offset() const { return offsets_.empty() ? Point{} : offsets_.back(); }
    float layout_baseline(LayoutId id) const;

    // State keys and element state
    ElementKeys keys() const { return keys_; }
    void set_keys(ElementKeys k) { keys_ = k; }
    // Keys for an element with this id (or none) placed at `index` under the current one.
    ElementKeys child_keys(size_t index) const;
    ElementKeys keys_with_id(const ElementId& id) const;
    template <class T>
    T& element_state() {
        return state_.get<T>(keys_.node);
    }
    // The state of the element with this id under the current one.
    template <class T>
    T& element_state(const ElementId& id) {
        return state_.get<T>(keys_with_id(id).node);
    }
    ElementStateStore& state_store() { return state_; }

    // Hit areas (prepaint phase). Hover is known in the paint phase.
    HitboxId insert_hitbox(Bounds bounds, bool occludes);
    void push_hitbox_parent(HitboxId id);
    void pop_hitbox_parent();
    bool is_hovered(HitboxId id) const;
    void set_cursor(HitboxId id, CursorStyle cursor);

    // Key dispatch tree (paint phase).
    uint32_t push_dispatch_node(std::string key_context, std::optional<FocusId> focus,
                                std::vector<ActionHandlerEntry> action_handlers = {});
    void pop_dispatch_node();

    // Named hover groups (prepaint phase): descendants style themselves by the group's hover.
    void push_group(const std::string& name, HitboxId hitbox);
    void pop_group();
    HitboxId group_hitbox(const std::string& name) const;

    // Deferred drawing: an element registered here is prepainted and painted after the whole
    // tree, in order of priority (then of registration), so that it lies above everything. It
    // keeps the inherited text style and the place on the dispatch tree it was registered at.
    // `text_style` is the one in force where the element stands (request_layout knows it);
    // the element tells its place on the dispatch tree in its own paint.
    size_t defer_draw(AnyElement* element, int priority, TextStyle text_style);
    void note_deferred_dispatch_parent(size_t index);
    void run_deferred_prepaint();
    void run_deferred_paint();

    // Mouse listeners (paint phase), in paint order.
    void on_mouse_event(MouseListener listener);

    // Content mask and opacity (prepaint and paint phases).
    void push_clip(Bounds bounds);
    void pop_clip();
    std::optional<Bounds> clip() const;
    void push_opacity(float opacity);
    void pop_opacity();

    // Painting (paint phase).
    void paint_quad(QuadPrimitive quad);
    // The box's background and border, when it has either.
    void paint_box(Bounds bounds, const Style& style);
    void paint_shadows(Bounds bounds, Corners radii, std::span<const BoxShadow> shadows);
    void paint_text(ShapedLinePtr line, Point origin, Hsla color);
    void paint_image(ImagePrimitive image);
    void paint_svg(SvgPrimitive svg);

    // Inspection: an element with an id drew at these bounds.
    void record_id(const ElementId& id, Bounds bounds);

    // The frame's own machinery (Frame reads and drives these).
    struct FocusTarget {
        HitboxId hitbox;
        FocusId focus;
    };
    struct CursorRegion {
        HitboxId hitbox;
        CursorStyle cursor;
    };
    struct Inspected {
        ElementId id;
        Bounds bounds;
    };
    struct PaintedText {
        std::string text;
        Bounds bounds;
    };
    LayoutEngine layout;
    Scene scene;
    std::vector<Hitbox> hitboxes;
    std::vector<HitboxId> hovered;  // topmost first
    std::vector<MouseListener> mouse_listeners;
    // Run once the frame is built, with the window (layout callbacks of views).
    std::vector<std::function<void(Window&, App&)>> after_layout;
    // Run after every change of the hovered set, whatever stops propagation.
    std::vector<std::function<void(Window&, App&)>> hover_listeners;
    bool propagating = true;
    // Set by a handler that changed what the frame shows (a scroll), or by an element whose
    // layout changed what a view reads (a scroll handle's metrics): draw once more.
    bool redraw_requested = false;
    std::vector<LayoutId> layout_scratch;  // children's layout ids while a parent collects them
    std::vector<DispatchNode> dispatch_nodes;
    std::vector<FocusTarget> focus_targets;
    std::vector<CursorRegion> cursors;
    std::vector<Inspected> inspected;
    std::vector<PaintedText> painted_texts;
    struct Labelled {
        std::string label;
        Bounds bounds;
        std::optional<ElementId> id;
    };
    std::vector<Labelled> labels;  // accessible labels of what was drawn
    // Native views the frame painted: where they stand, the content mask around them, and the
    // first primitive of the scene drawn after them (that one and all later lie above them).
    struct NativePlacement {
        std::uint64_t view;
        Bounds bounds;
        std::optional<Bounds> clip;
        size_t above = 0;
    };
    std::vector<NativePlacement> native_views;
    void compute_hover(std::optional<Point> position);

private:
    TextSystem& text_system_;
    ElementStateStore& state_;
    float rem_size_;
    std::optional<Point> mouse_position_;
    struct InheritedText {
        TextStyle style;
        mutable std::optional<float> line_height;  // worked out when first asked for
    };
    std::vector<InheritedText> text_styles_;
    ElementKeys keys_;
    std::vector<HitboxId> hitbox_parents_;
    std::vector<uint32_t> dispatch_stack_;
    std::vector<Bounds> clips_;
    std::vector<Point> offsets_;
    std::vector<float> opacities_;
    std::vector<std::pair<std::string, HitboxId>> groups_;
    struct Deferred {
        AnyElement* element;
        int priority;
        size_t order;
        TextStyle text_style;
        uint32_t dispatch_parent;
        Point offset;
    };
    std::vector<Deferred> deferred_;
    size_t deferred_prepainted_ = 0;
    Size viewport_;
    Clock::time_point now_{};
    std::optional<Clock::time_point> next_frame_;
};

}  // namespace ui
