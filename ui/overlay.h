#pragma once

#include <optional>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {

// An element drawn after the rest of the window, above everything, whatever its place in the
// tree: menus, pop-overs, tooltips, a full-pane palette. It still takes part in the layout of
// its parent and keeps the text style and key context of where it stands; it escapes the
// clipping of its ancestors. Higher priorities are drawn later.
class Deferred : public Element {
public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred&& priority(int p) {
        priority_ = p;
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    AnyElement child_;
    int priority_ = 0;
    TextStyle text_style_;
    size_t index_ = 0;
};

inline Deferred deferred(AnyElement child) { return Deferred(std::move(child)); }

enum class Corner : uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };

// What an anchored overlay does when its placement would leave the window.
enum class AnchorFit : uint8_t {
    SwitchAnchor,  // open towards the other side (a menu that would leave at the bottom opens up)
    Snap,          // move it back inside, `inset` from the edges
};

// Overlay content placed against a point: by default its own place in the layout (it takes no
// room there), or a point in window coordinates. The corner given sits at the point moved by the
// offset; content is sized to fit, with the window as the room it may take.
class Anchored : public Element {
public:
    Anchored() = default;

    Anchored&& anchor(Corner c) {
        corner_ = c;
        return std::move(*this);
    }
    // A point in window coordinates instead of the element's own place.
    Anchored&& position(Point p) {
        position_ = p;
        return std::move(*this);
    }
    Anchored&& offset(Point p) {
        offset_ = p;
        return std::move(*this);
    }
    Anchored&& switch_anchor() {
        fit_ = AnchorFit::SwitchAnchor;
        return std::move(*this);
    }
    Anchored&& snap_to_window(float inset = 0) {
        fit_ = AnchorFit::Snap;
        inset_ = inset;
        return std::move(*this);
    }
    Anchored&& child(AnyElement child) {
        if (child) children_.push_back(std::move(child));
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    Corner corner_ = Corner::TopLeft;
    std::optional<Point> position_;
    Point offset_;
    AnchorFit fit_ = AnchorFit::SwitchAnchor;
    float inset_ = 0;
    std::vector<AnyElement> children_;
    Style place_style_, room_style_, content_style_;
    LayoutId place_ = 0, room_ = 0, content_ = 0;
};

inline Anchored anchored() { return Anchored(); }

// Where content of `size` goes when its `corner` is anchored at `anchor` moved by `offset`,
// kept inside `window` the way `fit` says. Used by Anchored; open for tests.
Point place_anchored(Point anchor, Size size, Corner corner, Point offset, AnchorFit fit,
                     float inset, Size window);

}  // namespace ui
