// Placing: boxes from offsets to window coordinates, absolutely positioned children, and what
// spills out of a box.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/layout_detail.h"

namespace ui {

using namespace layout_detail;

// Turns parent-relative offsets into absolute positions and finds how far a node's contents reach.
// Order matters: layout_absolute stores a child's size and offset, place adds offsets up from the
// root, and content_extent reads the resulting positions. The extent is therefore a far corner in
// those same coordinates, not a size.
Point LayoutEngine::content_extent(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    const Node& n = nodes_[id];
    // A node without children yields its own top left corner; its own size is never counted.
    Point far{n.absolute.x, n.absolute.y};
    for (uint32_t i = 0; i < n.child_count; ++i) {
        const LayoutId c = children_[n.first_child + i];
        const Node& child = nodes_[c];
        // A leaf's content may exceed its box: at x 10, with width 50 and content 80, it reaches
        // 90.
        const Size box = child.measurer ? child.leaf.content : child.size;
        far.x = std::max(far.x, child.absolute.x + std::max(box.width, child.size.width));
        far.y = std::max(far.y, child.absolute.y + std::max(box.height, child.size.height));
        if (child.child_count == 0) continue;
        // Each axis is judged alone, so a child that hides overflow in x can still extend the
        // reach in y.
        const bool spill_x = child.style.overflow_x == Overflow::Visible;
        const bool spill_y = child.style.overflow_y == Overflow::Visible;
        if (!spill_x && !spill_y) continue;
        const Point inside = content_extent(c);
        if (spill_x) far.x = std::max(far.x, inside.x);
        if (spill_y) far.y = std::max(far.y, inside.y);
    }
    return far;
}

void LayoutEngine::place(LayoutId root) {
    Node& r = nodes_[root];
    if (!r.subtree_contiguous) {
        place_absolute(root, {0, 0});
        return;
    }
    // Parents have higher ids than their children: going down the ids places parents first.
    r.absolute = r.offset;
    // The test uses the id before the decrement: root 9 with subtree_first 5 visits 8, 7, 6, 5.
    for (LayoutId id = root; id-- > r.subtree_first;) {
        Node& n = nodes_[id];
        n.absolute = nodes_[n.parent].absolute + n.offset;
    }
}

void LayoutEngine::place_absolute(LayoutId id, Point parent) {
    Node& n = nodes_[id];
    n.absolute = parent + n.offset;
    for (uint32_t i = 0; i < n.child_count; ++i) {
        place_absolute(children_[n.first_child + i], n.absolute);
    }
}

void LayoutEngine::layout_absolute(LayoutId child, Size container, Edges bor, Edges pad) {
    const LayoutStyle& cs = nodes_[child].style;
    // Percentages and insets refer to the container inside its borders, padding included.
    const float pw = std::max(0.0f, container.width - bor.left - bor.right);
    const float ph = std::max(0.0f, container.height - bor.top - bor.bottom);
    const Edges m = margin_of(cs, pw);
    const EdgeLengths& inset = inset_of(cs);
    const auto l = resolve(inset.left, pw), r = resolve(inset.right, pw);
    const auto t = resolve(inset.top, ph), b = resolve(inset.bottom, ph);
    std::optional<float> w = resolve(cs.width, pw), h = resolve(cs.height, ph);
    // Opposite insets stretch an unset side: pw 200, insets 10 and 20 and margins of 5 give 160.
    // This precedes the clamping so that the limits apply to stretched sizes too.
    if (!w && l && r) w = std::max(0.0f, pw - *l - *r - m.left - m.right);
    if (!h && t && b) h = std::max(0.0f, ph - *t - *b - m.top - m.bottom);
    if (w) w = clamp_to(*w, resolve(cs.min_width, pw), resolve(cs.max_width, pw));
    if (h) h = clamp_to(*h, resolve(cs.min_height, ph), resolve(cs.max_height, ph));
    if (!w || !h) {
        const float room_w = pw - l.value_or(0) - r.value_or(0) - m.left - m.right;
        const float room_h = ph - t.value_or(0) - b.value_or(0) - m.top - m.bottom;
        // A size-only question fills in the missing sides, because the final pass below needs
        // both.
        const Sized z =
            compute_node(child, w, h, pw, ph, AvailableSpace::definite(std::max(0.0f, room_w)),
                         AvailableSpace::definite(std::max(0.0f, room_h)), false);
        if (!w) w = z.size.width;
        if (!h) h = z.size.height;
    }
    compute_node(child, w, h, pw, ph, AvailableSpace::definite(*w), AvailableSpace::definite(*h),
                 true);
    Point offset;
    // The left inset wins when both are set. From the right, container 300, border 1, inset 10,
    // width 50 and margin 5 give 234.
    if (l) {
        offset.x = bor.left + *l + m.left;
    } else if (r) {
        offset.x = container.width - bor.right - *r - *w - m.right;
    } else {
        // Without insets the child starts at the content corner, so the padding counts here but
        // not above.
        offset.x = bor.left + pad.left + m.left;
    }
    if (t) {
        offset.y = bor.top + *t + m.top;
    } else if (b) {
        offset.y = container.height - bor.bottom - *b - *h - m.bottom;
    } else {
        offset.y = bor.top + pad.top + m.top;
    }
    nodes_[child].offset = offset;
}

}  // namespace ui
