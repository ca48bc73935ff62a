#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/element.h"
#include "ui/element_context.h"

namespace ui {

// Maps linear progress in [0, 1] to eased progress.
using Easing = float (*)(float);
float linear(float t);
float ease_out_quint(float t);  // 1 - (1 - t)^5
float ease_in_out(float t);

// How an animation runs: its length, its curve, whether it starts again when it ends, and how
// many frames a second it asks for while it runs.
struct Animation {
    std::chrono::milliseconds duration{200};
    Easing easing = linear;
    bool repeat = false;
    int max_fps = 60;

    Animation&& with_easing(Easing e) {
        easing = e;
        return std::move(*this);
    }
    Animation&& repeating() {
        repeat = true;
        return std::move(*this);
    }
    Animation&& at_most_fps(int fps) {
        max_fps = fps;
        return std::move(*this);
    }
};

// Where an animation stands in a frame: eased progress, and whether it has ended.
struct AnimationProgress {
    float value = 1;
    bool done = true;
};

// The progress of the animation kept under `state_key` at the frame's time: it starts the first
// time it is asked for, and again when `key` changes. While it runs it asks for frames.
AnimationProgress animation_progress(ElementContext& cx, uint64_t state_key, const std::string& key,
                                     const Animation& animation);

// Wraps an element in an animation named by `id` and `key`: each frame, `animate(element,
// progress)` builds what is drawn. A finished animation asks for no more frames.
class AnimationElement : public Element {
public:
    struct Maker {
        virtual ~Maker() = default;
        virtual AnyElement make(float progress) = 0;
    };
    AnimationElement(ElementId id, std::string key, Animation animation,
                     std::unique_ptr<Maker> maker)
        : id_(std::move(id)),
          key_(std::move(key)),
          animation_(animation),
          maker_(std::move(maker)) {}

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    ElementId id_;
    std::string key_;
    Animation animation_;
    std::unique_ptr<Maker> maker_;
    AnyElement child_;
};

template <class E, class F>
AnimationElement with_animation(ElementId id, std::string key, Animation animation, E element,
                                F animate) {
    struct Impl : AnimationElement::Maker {
        Impl(E e, F f) : element(std::move(e)), fn(std::move(f)) {}
        AnyElement make(float progress) override {
            return AnyElement(fn(std::move(element), progress));
        }
        E element;
        F fn;
    };
    return AnimationElement(std::move(id), std::move(key), animation,
                            std::make_unique<Impl>(std::move(element), std::move(animate)));
}

// Moves an element (and its hit areas) by an offset without changing the layout, and fades it:
// what animations drive.
class Transformed : public Element {
public:
    Transformed(AnyElement child, Point translate, float opacity)
        : child_(std::move(child)), translate_(translate), opacity_(opacity) {}

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    AnyElement child_;
    Point translate_;
    float opacity_;
};

inline Transformed transformed(AnyElement child, Point translate, float opacity = 1) {
    return Transformed(std::move(child), translate, opacity);
}

}  // namespace ui
