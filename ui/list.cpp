/*
 * Draws a scrollable list of items with differing heights, laying out only those near the
 * viewport. ListState keeps the heights, scroll position and follow flags between frames, in one
 * Inner shared by its copies and the wheel handler. In a frame, request_layout captures keys and
 * text style, prepaint builds the slots down from the logical top or up from the end, writes the
 * position back and places the visible items, and paint draws them. Scrolling only edits the
 * stored position, which the next prepaint brings within the content.
 */
#include "ui/list.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ui/list_item.h"
#include "ui/scroll.h"

namespace ui {

namespace {

constexpr float kUnmeasured = -1;

}  // namespace

// Heights live in a plain array with a Fenwick tree of their sums beside it: measuring one item
// and finding the item at a pixel position cost O(log n); a splice rebuilds the sums lazily.
struct ListState::Inner {
    std::vector<float> heights;  // kUnmeasured until laid out
    std::vector<double> sums;    // Fenwick tree, 1-based; stale while `stale`
    bool stale = true;
    ListOffset top;
    bool follow_mode = false, following = false;
    float overdraw = 800;
    std::optional<float> width;  // items' width at the last layout
    Bounds viewport;
    float pad_top = 0;
    bool end_visible = true;
    std::vector<std::pair<size_t, Bounds>> placed;  // by index, from the last layout

    size_t count() const { return heights.size(); }
    // An unmeasured item counts as zero in the sums, so positions cover measured pixels only.
    static float known(float h) { return h < 0 ? 0.0f : h; }

    // Builds the tree in one O(n) pass: node i is complete when reached, then adds its total to
    // node i plus its lowest set bit. Node 6 (binary 110) covers items 4 and 5 and feeds node 8.
    void rebuild() {
        const size_t n = heights.size();
        sums.assign(n + 1, 0.0);
        for (size_t i = 1; i <= n; ++i) {
            sums[i] += known(heights[i - 1]);
            const size_t up = i + (i & (~i + 1));
            if (up <= n) sums[up] += sums[i];
        }
        stale = false;
    }
    void set_height(size_t i, float h) {
        const float before = known(heights[i]);
        heights[i] = h;
        // The later rebuild reads `heights`; after a splice the old tree may not even match in
        // size.
        if (stale) return;
        const double d = static_cast<double>(known(h)) - before;
        for (size_t k = i + 1; k < sums.size(); k += k & (~k + 1)) sums[k] += d;
    }
    // The measured height of items [0, i).
    double prefix(size_t i) {
        if (stale) rebuild();
        double s = 0;
        // Clearing the lowest set bit walks disjoint ranges: prefix(6) adds sums[6], items 4 and
        // 5, to sums[4], items 0 to 3.
        for (size_t k = i; k > 0; k -= k & (~k + 1)) s += sums[k];
        return s;
    }
    // The item holding content position `c` (measured pixels from the first item's top).
    ListOffset locate(double c) {
        // Needs at least one item, since the clamp below uses n - 1. Descends from the largest
        // power of two within n, skipping ranges that end at or before `c`. With heights 10, 20
        // and 30, position 35 skips sums[2] = 30 and gives item 2, offset 5; position 70 is past
        // the end and gives item 2, offset 40.
        if (stale) rebuild();
        const size_t n = heights.size();
        size_t pos = 0, step = 1;
        while (step * 2 <= n) step *= 2;
        double rest = c;
        for (; step > 0; step /= 2) {
            if (pos + step <= n && sums[pos + step] <= rest) {
                pos += step;
                rest -= sums[pos];
            }
        }
        if (pos >= n) {
            pos = n - 1;
            rest = c - prefix(pos);
        }
        return {pos, static_cast<float>(rest)};
    }
    // A scroll by the user; false when the list cannot move that way.
    bool user_scroll(float delta) {
        if (heights.empty() || delta == 0) return false;
        if (delta > 0 && top.item == 0 && top.offset <= -pad_top) return false;
        if (delta < 0 && end_visible) return false;
        // Counts from the top of the padding, so the clamp at 0 stops there. A negative `c` then
        // lies inside the padding and is kept as a negative offset on item 0.
        const double at = pad_top + prefix(top.item) + top.offset;
        const double to = std::max(0.0, at - delta);
        const double c = to - pad_top;
        top = c < 0 ? ListOffset{0, static_cast<float>(c)} : locate(c);
        // Only a move towards the start ends following; lay_out_from_top resumes it when the end
        // comes into view.
        if (delta > 0) following = false;
        return true;
    }
};

ListState::ListState(size_t count, float overdraw) : inner_(std::make_shared<Inner>()) {
    inner_->heights.assign(count, kUnmeasured);
    inner_->overdraw = overdraw;
}

size_t ListState::item_count() const { return inner_->count(); }

void ListState::splice(size_t begin, size_t end, size_t count) {
    Inner& s = *inner_;
    end = std::min(end, s.count());
    begin = std::min(begin, end);
    s.heights.erase(s.heights.begin() + static_cast<std::ptrdiff_t>(begin),
                    s.heights.begin() + static_cast<std::ptrdiff_t>(end));
    s.heights.insert(s.heights.begin() + static_cast<std::ptrdiff_t>(begin), count, kUnmeasured);
    s.stale = true;
    // An offset into a removed item means nothing in its replacement, so it restarts at 0. Later
    // items shift with the count: replacing [2, 5) by one item moves top 7 to 5.
    if (s.top.item >= begin && s.top.item < end) {
        s.top = {begin, 0};
    } else if (s.top.item >= end) {
        s.top.item = s.top.item - (end - begin) + count;
    }
    s.placed.clear();
}

// Leaves the follow flags alone: a list that is following still lays out from its end next time.
void ListState::reset(size_t count) {
    Inner& s = *inner_;
    s.heights.assign(count, kUnmeasured);
    s.stale = true;
    s.top = {};
    s.placed.clear();
}

void ListState::remeasure(size_t begin, size_t end) {
    Inner& s = *inner_;
    end = std::min(end, s.count());
    // Going through set_height keeps an up-to-date tree valid, at O(log n) an item; remeasure_all
    // marks the whole tree stale instead.
    for (size_t i = begin; i < end; ++i) s.set_height(i, kUnmeasured);
}

void ListState::remeasure_all() {
    Inner& s = *inner_;
    std::fill(s.heights.begin(), s.heights.end(), kUnmeasured);
    s.stale = true;
}

std::optional<float> ListState::item_height(size_t index) const {
    if (index >= inner_->count() || inner_->heights[index] < 0) return std::nullopt;
    return inner_->heights[index];
}

float ListState::measured_height() const {
    return static_cast<float>(inner_->prefix(inner_->count()));
}

void ListState::set_follow_end(bool on) { inner_->follow_mode = inner_->following = on; }
bool ListState::follow_end() const { return inner_->follow_mode; }
bool ListState::is_following_end() const { return inner_->follow_mode && inner_->following; }

// Stored as given, so logical_scroll_top may return an out-of-range place until the next layout.
// Following must end here, or that layout would start from the end and ignore the position.
void ListState::scroll_to(ListOffset position) {
    inner_->top = position;
    inner_->following = false;
}

void ListState::scroll_by(float delta) { inner_->user_scroll(delta); }

ListOffset ListState::logical_scroll_top() const { return inner_->top; }
Bounds ListState::viewport() const { return inner_->viewport; }
bool ListState::end_visible() const { return inner_->end_visible; }

std::optional<Bounds> ListState::bounds_for_item(size_t index) const {
    const auto& placed = inner_->placed;
    // The binary search relies on prepaint filling `placed` in ascending index order.
    auto it = std::lower_bound(placed.begin(), placed.end(), index,
                               [](const auto& p, size_t i) { return p.first < i; });
    if (it == placed.end() || it->first != index) return std::nullopt;
    return it->second;
}

List::List(ListState state, RenderItem render)
    : state_(std::move(state)), render_(std::move(render)) {}
List::List(List&&) noexcept = default;
List::~List() = default;

List&& List::id(ElementId id) {
    id_ = std::move(id);
    return std::move(*this);
}

LayoutId List::request_layout(ElementContext& cx) {
    // Items are laid out later, in prepaint, so the list's keys and text style are kept for them
    // now.
    keys_ = id_ ? cx.keys_with_id(*id_) : cx.keys();
    inherited_ = cx.text_style();
    style_.text.apply_to(inherited_);
    layout_id_ = cx.request_layout(style_, {});
    return layout_id_;
}

// Renders and lays out item `index` when it will be drawn or has no height yet; otherwise its
// measured height serves.
List::Slot List::slot(size_t index, bool drawn, ElementContext& cx) {
    ListState::Inner& s = *state_.inner();
    Slot slot{index, 0, s.heights[index], {}};
    if (!drawn && slot.height >= 0) return slot;
    slot.element = render_ ? render_(index) : AnyElement();
    if (!slot.element) slot.element = empty();
    // A drawn item is laid out every frame, so a changed height is picked up without remeasure.
    slot.height = lay_out_item(slot.element, index, width_, keys_, inherited_, cx);
    s.set_height(index, slot.height);
    return slot;
}

void List::lay_out_from_top(float height, ElementContext& cx) {
    ListState::Inner& s = *state_.inner();
    const size_t n = s.count();
    // Needs a non-empty list, which prepaint ensures. The stored item may lie past the end after a
    // splice or scroll_to.
    if (s.top.item >= n) s.top = {n - 1, 0};
    // A place above an item's top lies in the items before it.
    if (s.top.item > 0 && s.top.offset < 0) {
        const double c = s.prefix(s.top.item) + s.top.offset;
        s.top = c < 0 ? ListOffset{0, static_cast<float>(c)} : s.locate(c);
    }
    if (s.top.item == 0) s.top.offset = std::max(s.top.offset, -s.pad_top);
    float y = -s.top.offset;
    size_t i = s.top.item;
    // The top item is laid out wherever it lies, so slots_ is not empty afterwards. Items starting
    // below the viewport are rendered only if their height is unknown.
    for (; i < n && (i == s.top.item || y < height + s.overdraw); ++i) {
        Slot next = slot(i, y < height, cx);
        next.top = y;
        y += next.height;
        slots_.push_back(std::move(next));
    }
    s.end_visible = false;
    if (i < n) return;
    // Reaching the last item is not enough, as it may lie in the overdraw: the end counts as
    // visible only when the bottom padding fits too.
    const float gap = height - (y + pad_bottom_);
    if (gap < 0) return;
    // The end is in view with room below it: move the content down, as far as the items above
    // and the top padding allow.
    std::vector<Slot> above;
    // `room` is how much content lies hidden above the edge. With a gap of 30, an offset of 10 and
    // a previous item 40 tall, room reaches 50 and the shift is 30.
    float room = s.top.offset;
    for (size_t k = s.top.item; room < gap && k > 0;) {
        Slot prev = slot(--k, true, cx);
        room += prev.height;
        above.push_back(std::move(prev));
    }
    // The padding counts only once item 0 is reached. A short list resting at offset -8 under
    // padding of 8 gets room 0 and stays put.
    if (room < gap && (above.empty() ? s.top.item : above.back().index) == 0) room += s.pad_top;
    const float shift = std::max(0.0f, std::min(gap, room));
    float top = slots_.front().top;
    for (auto& a : above) {
        top -= a.height;
        a.top = top;
    }
    std::reverse(above.begin(), above.end());
    slots_.insert(slots_.begin(), std::make_move_iterator(above.begin()),
                  std::make_move_iterator(above.end()));
    for (auto& sl : slots_) sl.top += shift;
    s.end_visible = true;
    if (s.follow_mode) s.following = true;
}

void List::lay_out_from_end(float height, ElementContext& cx) {
    ListState::Inner& s = *state_.inner();
    float y = height - pad_bottom_;
    // Stacks items upwards from the bottom padding: in a height of 100 with padding 10, last items
    // 30 and 50 tall get tops 10 and 40.
    for (size_t k = s.count(); k > 0 && (k == s.count() || y > -s.overdraw);) {
        Slot prev = slot(--k, y > 0, cx);
        y -= prev.height;
        prev.top = y;
        slots_.push_back(std::move(prev));
    }
    std::reverse(slots_.begin(), slots_.end());
    // A list shorter than its viewport starts at the top.
    const Slot& first = slots_.front();
    if (first.index == 0 && first.top > s.pad_top) {
        const float up = first.top - s.pad_top;
        for (auto& sl : slots_) sl.top -= up;
    }
    s.end_visible = true;
}

void List::prepaint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    if (id_) cx.record_id(*id_, bounds);
    ListState::Inner& s = *state_.inner();
    const ItemArea area = item_area(style_, bounds, cx);
    width_ = area.width;
    // Wrapped text changes height with the width: measure everything again.
    if (s.width && std::abs(*s.width - width_) > 0.5f) {
        std::fill(s.heights.begin(), s.heights.end(), kUnmeasured);
        s.stale = true;
    }
    s.width = width_;
    s.viewport = bounds;
    s.pad_top = area.top;
    pad_bottom_ = area.bottom;
    slots_.clear();
    s.placed.clear();

    hitbox_ = cx.insert_hitbox(bounds, false);
    if (s.count() == 0) {
        s.top = {};
        s.end_visible = true;
        return;
    }
    const float height = bounds.size.height;
    if (s.follow_mode && s.following) {
        lay_out_from_end(height, cx);
    } else {
        lay_out_from_top(height, cx);
    }
    // Measure what lies within the overdraw above, so scrolling up finds heights ready.
    float y = slots_.front().top;
    std::vector<Slot> above;
    // Slots are added upwards from the first one, so the visible items keep their places.
    for (size_t k = slots_.front().index; k > 0 && y > -s.overdraw;) {
        Slot prev = slot(--k, false, cx);
        y -= prev.height;
        prev.top = y;
        above.push_back(std::move(prev));
    }
    std::reverse(above.begin(), above.end());
    slots_.insert(slots_.begin(), std::make_move_iterator(above.begin()),
                  std::make_move_iterator(above.end()));

    // The logical top is the first item reaching into the viewport.
    s.top = {slots_.back().index, -slots_.back().top};
    for (const Slot& sl : slots_) {
        if (sl.top + sl.height > 0) {
            s.top = {sl.index, -sl.top};
            break;
        }
    }

    cx.push_clip(bounds);
    cx.push_hitbox_parent(hitbox_);
    for (Slot& sl : slots_) {
        const Point origin{bounds.left() + area.left, bounds.top() + sl.top};
        s.placed.push_back({sl.index, {origin, {width_, sl.height}}});
        // An overdraw item may have an element from being measured, yet only items crossing the
        // viewport are prepainted; paint skips the rest by this flag.
        sl.shown = sl.element && sl.top < height && sl.top + sl.height > 0;
        if (sl.shown) place_item(sl.element, origin, cx);
    }
    cx.pop_hitbox_parent();
    cx.pop_clip();
}

void List::paint(Bounds bounds, ElementContext& cx) {
    cx.set_keys(keys_);
    const bool text = !style_.text.empty();
    if (text) cx.push_text_style(style_.text);
    cx.paint_box(bounds, style_);
    auto inner = state_.inner();
    const float line_height = cx.line_height();
    // The handler copies `inner` and `hitbox`, so it keeps the state alive and does not refer to
    // this List.
    cx.on_mouse_event([&cx, hitbox = hitbox_, inner, line_height](
                          const AnyMouseEvent& event, DispatchPhase phase, Window&, App&) {
        const auto* wheel = std::get_if<ScrollWheelEvent>(&event);
        if (!wheel || phase != DispatchPhase::Bubble || !cx.propagating) return;
        if (!cx.is_hovered(hitbox)) return;
        // When the list cannot move that way, the event keeps propagating to other handlers.
        if (!inner->user_scroll(wheel_pixels(*wheel, false, true, line_height).y)) return;
        cx.redraw_requested = true;
        cx.propagating = false;
    });
    cx.push_clip(bounds);
    for (Slot& sl : slots_) {
        if (sl.shown) sl.element.paint(cx);
    }
    cx.pop_clip();
    if (text) cx.pop_text_style();
}

}  // namespace ui
