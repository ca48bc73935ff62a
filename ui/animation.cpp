/*
 * Turns the frame's time into eased progress and hands it to elements that rebuild or shift their
 * child. The start time lives in the context's state store, because the elements themselves don't
 * carry it from frame to frame.
 */
#include "ui/animation.h"

#include <algorithm>
#include <cmath>

namespace ui {

float linear(float t) { return t; }

float ease_out_quint(float t) {
    const float u = 1 - t;
    return 1 - u * u * u * u * u;
}

// The halves meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
float ease_in_out(float t) { return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2; }

namespace {

struct AnimationState {
    std::string key;
    std::optional<ElementContext::Clock::time_point> start;
};

}  // namespace

AnimationProgress animation_progress(ElementContext& cx, uint64_t state_key, const std::string& key,
                                     const Animation& animation) {
    AnimationState& s = cx.state_store().get<AnimationState>(state_key);
    const auto now = cx.now();
    if (!s.start || s.key != key) {
        s.start = now;
        s.key = key;
    }
    const double length = std::chrono::duration<double>(animation.duration).count();
    const double elapsed = std::chrono::duration<double>(now - *s.start).count();
    double t = length > 0 ? elapsed / length : 1;
    bool done = false;
    if (animation.repeat) {
        // Keeps the fraction of the current round: 500 ms into a 200 ms animation is 2.5, so t is
        // 0.5.
        t = length > 0 ? t - std::floor(t) : 0;
    } else if (t >= 1) {
        t = 1;
        done = true;
    }
    t = std::clamp(t, 0.0, 1.0);
    if (!done) {
        // At least 1, so the division below can't be by zero.
        const int fps = std::max(1, animation.max_fps);
        cx.request_frame_at(now + std::chrono::duration_cast<ElementContext::Clock::duration>(
                                      std::chrono::duration<double>(1.0 / fps)));
    }
    const Easing ease = animation.easing ? animation.easing : linear;
    return {ease(static_cast<float>(t)), done};
}

LayoutId AnimationElement::request_layout(ElementContext& cx) {
    const ElementKeys saved = cx.keys();
    const ElementKeys keys = cx.keys_with_id(id_);
    // Apart from the child's own state under the same id.
    const AnimationProgress p =
        animation_progress(cx, combine_keys(keys.node, 0xa417), key_, animation_);
    // with_animation's maker moves its element out, so an AnimationElement can be laid out once.
    child_ = maker_ ? maker_->make(p.value) : AnyElement();
    if (!child_) child_ = empty();
    // The child is laid out under this element's keys; the saved ones return afterwards for its
    // siblings.
    cx.set_keys(keys);
    child_.request_layout(cx);
    cx.set_keys(saved);
    return child_.layout_id();
}

void AnimationElement::prepaint(Bounds, ElementContext& cx) { child_.prepaint(cx); }
void AnimationElement::paint(Bounds, ElementContext& cx) { child_.paint(cx); }

LayoutId Transformed::request_layout(ElementContext& cx) {
    child_.request_layout(cx);
    return child_.layout_id();
}

void Transformed::prepaint(Bounds, ElementContext& cx) {
    // The offset is in force just for the child's prepaint, and the layout id stays the child's
    // own.
    cx.push_element_offset(translate_);
    child_.prepaint(cx);
    cx.pop_element_offset();
}

void Transformed::paint(Bounds, ElementContext& cx) {
    const bool faded = opacity_ != 1;
    if (faded) cx.push_opacity(opacity_);
    child_.paint(cx);
    if (faded) cx.pop_opacity();
}

}  // namespace ui
