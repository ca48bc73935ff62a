#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/styled.h"

namespace ui {

// A place in a variable-height list: an item and how far its top lies above the list's top edge.
struct ListOffset {
    size_t item = 0;
    float offset = 0;
    bool operator==(const ListOffset&) const = default;
};

// The state of a variable-height virtual list, held by a view from frame to frame: how many
// items, the heights measured so far, the scroll position and the follow-the-end mode. Copies
// share one state. Items are measured the first time a frame lays them out, near the viewport
// (the overdraw reaches this far beyond it), and keep their height until spliced out or marked
// for re-measuring. The position is logical (an item and an offset in it), so measuring items
// above the viewport never moves what is shown.
class ListState {
public:
    explicit ListState(size_t count = 0, float overdraw = 800);

    size_t item_count() const;
    // Replaces items [begin, end) by `count` new, unmeasured ones. The scroll position stays on
    // the same item; an item removed from under it moves it to the first new one.
    void splice(size_t begin, size_t end, size_t count);
    // All items unmeasured, `count` of them, scrolled to the top.
    void reset(size_t count);
    // Marks items [begin, end) (or all) to be measured again when next laid out.
    void remeasure(size_t begin, size_t end);
    void remeasure_all();
    std::optional<float> item_height(size_t index) const;
    // The sum of the measured heights.
    float measured_height() const;

    // Follow-the-end mode: while following, each layout shows the end of the list. A scroll by
    // the user away from the end stops following; scrolling back to the end resumes it while the
    // mode is on. Turning the mode on starts following.
    void set_follow_end(bool on);
    bool follow_end() const;
    bool is_following_end() const;

    // Puts `position.item`'s top `position.offset` pixels above the list's top edge (the next
    // layout keeps it within the content); stops following the end.
    void scroll_to(ListOffset position);
    // Moves the content by `delta` pixels (positive: towards the start), as a user scroll does.
    void scroll_by(float delta);
    // The item at the top of the viewport and how far it is scrolled past.
    ListOffset logical_scroll_top() const;

    // From the last layout: the list's bounds, an item's bounds (none when that layout did not
    // place it), the first visible item, and whether the end of the list was in view.
    Bounds viewport() const;
    std::optional<Bounds> bounds_for_item(size_t index) const;
    size_t first_visible_index() const { return logical_scroll_top().item; }
    bool end_visible() const;

    struct Inner;
    const std::shared_ptr<Inner>& inner() const { return inner_; }

private:
    std::shared_ptr<Inner> inner_;
};

// A variable-height virtual list over `state`: `render(i)` draws item i. Only the items in and
// near the viewport are rendered and laid out, so a frame costs about the same with 100 items as
// with 10,000. Items stretch to the list's width less its padding; the padding scrolls with them.
class List : public Element, public Styled<List> {
public:
    using RenderItem = std::function<AnyElement(size_t index)>;
    List(ListState state, RenderItem render);
    List(List&&) noexcept;
    ~List() override;

    template <class F>
    void apply_style(F&& f) {
        f(style_);
    }
    List&& id(ElementId id);

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    struct Slot {
        size_t index;
        float top;  // relative to the list's top edge
        float height;
        AnyElement element;  // empty when a known height served
        bool shown = false;
    };
    Slot slot(size_t index, bool drawn, ElementContext& cx);
    void lay_out_from_top(float height, ElementContext& cx);
    void lay_out_from_end(float height, ElementContext& cx);

    ListState state_;
    RenderItem render_;
    Style style_;
    std::optional<ElementId> id_;
    ElementKeys keys_;
    TextStyle inherited_;
    LayoutId layout_id_ = 0;
    uint32_t hitbox_ = UINT32_MAX;
    float width_ = 0, pad_bottom_ = 0;
    std::vector<Slot> slots_;  // the items this frame laid out, in order
};

inline List list(ListState state, List::RenderItem render) {
    return List(std::move(state), std::move(render));
}

}  // namespace ui
