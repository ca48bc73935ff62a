// The memo: answers kept per node for size-only questions, a leaf's last measurement, and the
// replay of a container's last computation in a final pass.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/layout_detail.h"

namespace ui {

using namespace layout_detail;

// Answers a size question for one node from the cheapest source that fits. Size-only questions go
// first to the shortcut for two known sides, then to the answers kept on the node, and only then
// to a real computation. A final pass skips both, and a container with both sides known tries to
// replay its last computation before falling back to the flex one. Replaying calls back into this
// method for its children, so one final pass walks down the tree. The member want_baseline_ steers
// all these paths.
LayoutEngine::Sized LayoutEngine::compute_node(LayoutId id, std::optional<float> known_w,
                                               std::optional<float> known_h,
                                               std::optional<float> parent_w,
                                               std::optional<float> parent_h,
                                               AvailableSpace avail_w, AvailableSpace avail_h,
                                               bool perform) {
    if (!perform && known_w && known_h && !want_baseline_) return {{*known_w, *known_h}, *known_h};
    Node& n = nodes_[id];
    // The parent's size matters only to a node that sizes itself by percentages.
    const float kw = key(known_w), kh = key(known_h);
    // With kNone stored for the parent, questions that differ only in parent size share one kept
    // answer.
    const float pw = n.uses_percent ? key(parent_w) : kNone;
    const float ph = n.uses_percent ? key(parent_h) : kNone;
    const float aw = key(avail_w), ah = key(avail_h);
    // The node in probe_ neither reads nor adds kept answers, so its question is computed afresh
    // unless the shortcut above answers it.
    const bool probing = id == probe_;
    if (!perform && !probing) {
        const uint8_t wanted = want_baseline_ ? kWantBaseline : 0;
        for (uint8_t i = 0; i < n.cache_used; ++i) {
            const CacheEntry& e = n.cache[i];
            const uint8_t flags = n.cache_flags[i];
            if (e.known_w == kw && e.known_h == kh && e.parent_w == pw && e.parent_h == ph &&
                e.avail_w == aw && e.avail_h == ah && (flags & kWantBaseline) == wanted) {
                return {e.size, e.baseline, (flags & kSettled) != 0};
            }
        }
    }
    Sized result;
    if (n.measurer) {
        result = compute_leaf(id, known_w, known_h, parent_w, parent_h, avail_w, avail_h, perform);
    } else if (perform && known_w && known_h &&
               replay(id, {*known_w, *known_h}, parent_w, parent_h, result.baseline)) {
        result.size = {*known_w, *known_h};
    } else {
        result = compute_flex(id, known_w, known_h, parent_w, parent_h, avail_w, avail_h, perform);
    }
    Node& after = nodes_[id];
    if (perform) {
        // A final pass's baselines are final ones, which a size-only pass doesn't give: it is
        // not kept for size-only questions.
        after.size = result.size;
        after.baseline = result.baseline;
        return result;
    }
    if (probing) return result;
    // The slots form a ring: once all are filled, cache_next points at the oldest answer, which is
    // overwritten. The keys must be built as in the lookup above, or the entry would never be
    // found.
    after.cache[after.cache_next] = {kw, kh, pw, ph, aw, ah, result.size, result.baseline};
    after.cache_flags[after.cache_next] =
        (want_baseline_ ? kWantBaseline : 0) | (result.settled ? kSettled : 0);
    after.cache_next = after.cache_next + 1 == kCacheSlots ? 0 : after.cache_next + 1;
    if (after.cache_used < kCacheSlots) ++after.cache_used;
    return result;
}

Size LayoutEngine::measure_leaf(Node& n, std::optional<float> known_w, std::optional<float> known_h,
                                AvailableSpace avail_w, AvailableSpace avail_h) {
    Measured& m = n.leaf.measured;
    const float kw = key(known_w), kh = key(known_h), aw = key(avail_w), ah = key(avail_h);
    // One measurement is kept, so alternating between two questions measures every time. The
    // parent's size needs no key because the measurer doesn't receive it.
    if (m.known_w != kw || m.known_h != kh || m.avail_w != aw || m.avail_h != ah) {
        m = {kw, kh, aw, ah, n.measurer->measure(known_w, known_h, avail_w, avail_h)};
    }
    return m.size;
}

// Relies on the placed sizes and offsets left in the children by the last computation. In-flow
// children keep their offsets and get a final pass at their placed size, which also refreshes what
// is below them; absolute ones are laid out anew. Every refusal comes before the first write, so
// the caller can still compute normally.
bool LayoutEngine::replay(LayoutId id, Size size, std::optional<float> parent_w,
                          std::optional<float> parent_h, float& baseline) {
    const Node& n = nodes_[id];
    const Memo& m = n.memo;
    if (!m.valid || m.size != size || want_baseline_ || !replays_) return false;
    if (n.uses_percent && (m.parent_w != key(parent_w) || m.parent_h != key(parent_h))) {
        return false;
    }
    const LayoutStyle& s = n.style;
    const Edges pad = padding_of(s, parent_w);
    const Edges& bor = s.border_widths;
    const float pb_w = pad.left + pad.right + bor.left + bor.right;
    const float pb_h = pad.top + pad.bottom + bor.top + bor.bottom;
    // Floored at zero for boxes thinner than their edges: width 100 with pb_w 22 leaves 78, width
    // 15 leaves 0.
    const std::optional<float> inner_w = std::max(0.0f, size.width - pb_w);
    const std::optional<float> inner_h = std::max(0.0f, size.height - pb_h);
    // Stays the bottom edge unless the loop meets first_item.
    baseline = size.height;
    const uint32_t first = n.first_child, count = n.child_count;
    for (uint32_t c = 0; c < count; ++c) {
        const LayoutId child = children_[first + c];
        if (nodes_[child].style.position == Position::Absolute) {
            layout_absolute(child, size, bor, pad);
        } else {
            const Size placed = nodes_[child].placed;
            const float b = compute_node(child, placed.width, placed.height, inner_w, inner_h,
                                         AvailableSpace::definite(placed.width),
                                         AvailableSpace::definite(placed.height), true)
                                .baseline;
            if (child == m.first_item) {
                // With first_pos 12, a child baseline of 9 gives 21; a NaN one with first_fallback
                // 20 gives 32.
                baseline = m.first_pos + (std::isnan(b) ? m.first_fallback : b);
            }
        }
    }
    return true;
}

}  // namespace ui
