/*
 * Builds one frame in its constructor, then answers input and queries from what that build
 * recorded in the element context. Layout, prepaint, hover and paint run once, in that order, all
 * filling the same context. Each mouse event first recomputes which hitboxes are hovered, then
 * goes to the recorded listeners. The cursor, focus and inspection queries search the same
 * records, so their answers describe this frame's tree until the window builds another.
 */
#include "ui/frame.h"

#include <QPainter>
#include <algorithm>

#include "ui/offscreen.h"
#include "ui/scene.h"

namespace ui {

Frame::Frame(AnyElement root, Options options, TextSystem& text_system, ElementStateStore& state)
    : options_(options), root_(std::move(root)) {
    cx_ = std::make_unique<ElementContext>(text_system, state, options.rem_size,
                                           options.mouse_position);
    cx_->set_frame(options.viewport, options.now.value_or(std::chrono::steady_clock::now()));
    if (root_) {
        root_.request_layout(*cx_);
        cx_->layout.compute(root_.layout_id(), options.viewport);
        root_.prepaint(*cx_);
        cx_->run_deferred_prepaint();
        // Hover is settled after both prepaint passes and before painting, so paint code sees this
        // frame's hover instead of the last one's.
        cx_->compute_hover(options.mouse_position);
        root_.paint(*cx_);
        cx_->run_deferred_paint();
        // The flag is moved into the frame and cleared, because scroll handling later uses the
        // same flag for its own requests.
        another_frame_ = cx_->redraw_requested;
        cx_->redraw_requested = false;
    }
    // Nothing reads the boxes once the frame is drawn: the next frame builds in this storage
    // instead of beside it.
    cx_->layout.release();
    // Both finish calls run even when the root is empty.
    text_system.finish_frame();
    state.finish_frame();
}

Frame::~Frame() = default;

void Frame::paint(QPainter& painter) const { paint_scene(cx_->scene, painter); }

Pixels Frame::rasterize(float scale, Hsla clear) const {
    OffscreenSurface surface(options_.viewport, scale);
    surface.draw(*this, clear);
    return surface.pixels();
}

void Frame::dispatch(const AnyMouseEvent& event, Window& window, App& app) {
    // An earlier event may have left this false, which would silence every listener for this one.
    cx_->propagating = true;
    // Listeners may be added while they run (they never are today); index, don't iterate.
    auto& listeners = cx_->mouse_listeners;
    for (size_t i = 0; i < listeners.size() && cx_->propagating; ++i) {
        listeners[i](event, DispatchPhase::Capture, window, app);
    }
    // The test reads i before lowering it, so three listeners run as 2, 1, 0 without the unsigned
    // index wrapping. A stop during capture skips this loop entirely.
    for (size_t i = listeners.size(); i-- > 0 && cx_->propagating;) {
        listeners[i](event, DispatchPhase::Bubble, window, app);
    }
}

Frame::DispatchResult Frame::update_hover(std::optional<Point> position, Window& window, App& app) {
    // A copy, because compute_hover overwrites the list it is compared with.
    const std::vector<HitboxId> before = cx_->hovered;
    cx_->compute_hover(position);
    DispatchResult result;
    if (before == cx_->hovered) return result;
    const auto shows = [&](const std::vector<HitboxId>& a, const std::vector<HitboxId>& b) {
        for (HitboxId id : a) {
            if (cx_->hitboxes[id].shows_hover && std::find(b.begin(), b.end(), id) == b.end()) {
                return true;
            }
        }
        return false;
    };
    // Checked both ways to catch hitboxes left and entered. Going from {5, 2} to {2} asks for a
    // redraw only if 5 shows hover. Hover listeners run on any change, even one that needs no
    // redraw.
    result.redraw = shows(before, cx_->hovered) || shows(cx_->hovered, before);
    for (auto& listener : cx_->hover_listeners) listener(window, app);
    return result;
}

Frame::DispatchResult Frame::mouse_down(const MouseDownEvent& event, Window& window, App& app) {
    const DispatchResult r = update_hover(event.position, window, app);
    dispatch(event, window, app);
    return r;
}

Frame::DispatchResult Frame::mouse_up(const MouseUpEvent& event, Window& window, App& app) {
    const DispatchResult r = update_hover(event.position, window, app);
    dispatch(event, window, app);
    return r;
}

Frame::DispatchResult Frame::mouse_move(const MouseMoveEvent& event, Window& window, App& app) {
    const DispatchResult r = update_hover(event.position, window, app);
    dispatch(event, window, app);
    return r;
}

Frame::DispatchResult Frame::scroll_wheel(const ScrollWheelEvent& event, Window& window, App& app) {
    DispatchResult r = update_hover(event.position, window, app);
    // Cleared so that a request left from before does not count as one made by this scroll's
    // listeners.
    cx_->redraw_requested = false;
    dispatch(event, window, app);
    r.redraw = r.redraw || cx_->redraw_requested;
    return r;
}

Frame::DispatchResult Frame::file_drop(const FileDropEvent& event, Window& window, App& app) {
    const DispatchResult r = update_hover(event.position, window, app);
    dispatch(event, window, app);
    return r;
}

Frame::DispatchResult Frame::mouse_exited(Window& window, App& app) {
    return update_hover(std::nullopt, window, app);
}

CursorStyle Frame::cursor() const {
    for (HitboxId id : cx_->hovered) {
        // Searched from the back, so the cursor recorded last for a hitbox wins. A hovered hitbox
        // without one passes the choice to the next in the list.
        for (auto it = cx_->cursors.rbegin(); it != cx_->cursors.rend(); ++it) {
            if (it->hitbox == id) return it->cursor;
        }
    }
    return CursorStyle::Arrow;
}

std::optional<FocusId> Frame::focus_target_at(Point point) const {
    ElementContext& cx = *cx_;
    // Borrows the live hover list for the hit test and puts it back below; otherwise the next
    // update_hover would compare against this point and miss or invent a change.
    const std::vector<HitboxId> saved = cx.hovered;
    cx.compute_hover(point);
    std::optional<FocusId> found;
    for (HitboxId id : cx.hovered) {
        for (const auto& target : cx.focus_targets) {
            if (target.hitbox == id) {
                found = target.focus;
                break;
            }
        }
        if (found) break;
    }
    cx.hovered = saved;
    return found;
}

std::vector<const DispatchNode*> Frame::dispatch_path(std::optional<FocusId> focus) const {
    const auto& nodes = cx_->dispatch_nodes;
    std::vector<const DispatchNode*> path;
    if (nodes.empty()) return path;
    uint32_t at = UINT32_MAX;
    if (focus) {
        for (uint32_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].focus == focus) {
                at = i;
                break;
            }
        }
        // A focus that no node tracks gives an empty path, not the root's.
        if (at == UINT32_MAX) return path;
    } else {
        at = 0;
    }
    // Climbs parent links until UINT32_MAX, which marks a node without a parent, then reverses. If
    // node 4's parent is 1 and 1's is 0, the climb gives 4, 1, 0 and the result is 0, 1, 4. The
    // pointers refer to this frame's own nodes, so they must not outlive it.
    for (; at != UINT32_MAX; at = nodes[at].parent) path.push_back(&nodes[at]);
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<ElementId> Frame::ids() const {
    std::vector<ElementId> out;
    for (const auto& e : cx_->inspected) out.push_back(e.id);
    return out;
}

std::optional<Bounds> Frame::bounds_of(const ElementId& id) const {
    // With duplicate ids, the first one recorded answers.
    for (const auto& e : cx_->inspected) {
        if (e.id == id) return e.bounds;
    }
    return std::nullopt;
}

std::optional<std::string> Frame::label_of(const ElementId& id) const {
    for (const auto& l : cx_->labels) {
        if (l.id == id) return l.label;
    }
    return std::nullopt;
}

bool Frame::has_text(std::string_view text) const {
    // Matches a whole painted text, not a part of one.
    return std::any_of(cx_->painted_texts.begin(), cx_->painted_texts.end(),
                       [&](const auto& t) { return t.text == text; });
}

}  // namespace ui
