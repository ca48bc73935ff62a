// Measuring: a leaf's size from its measurer, and the flex computation of a container's size and
// its items' sizes and offsets.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/layout_detail.h"

namespace ui {

using namespace layout_detail;

// Both border-box sizes are settled here, so the leaf keeps exactly `w` by `h` whatever its
// content needs. A final pass also records how far the content reaches, and the baseline comes
// from the measurer in either mode.
LayoutEngine::Sized LayoutEngine::place_leaf(Node& n, float w, float h, const Edges& pad,
                                             const Edges& bor, float pb_w, float pb_h,
                                             bool perform) {
    const Size inner{std::max(0.0f, w - pb_w), std::max(0.0f, h - pb_h)};
    if (perform) {
        // What the content needs at this width may spill out of the box. A leaf whose own
        // style sets both sizes is never measured.
        const auto fixed = [](Length l) {
            return l.kind == Length::Kind::Px || l.kind == Length::Kind::Rem;
        };
        n.leaf.content = {w, h};
        if (!fixed(n.style.width) || !fixed(n.style.height)) {
            // A leaf that keeps its size, measured to this width with room for it, needs no
            // measuring again.
            const Measured& m = n.leaf.measured;
            // The measurement's cache key turned back into pixels: -2 (max-content) is endless
            // room, -3 (min-content) is none, anything else is the width offered. A leaf not
            // measured yet holds -4 in its known sizes, so the test on them below turns it down.
            const float room = m.avail_w == -2 ? INFINITY : m.avail_w == -3 ? 0.0f : m.avail_w;
            // Text offered endless room that came out 120 wide, now in a box 120 wide inside,
            // reuses that answer. In a box 100 wide inside the widths differ and it is measured
            // again, which may wrap it taller than its box.
            const Size c = n.measurer->keeps_its_size() && m.known_w == kNone &&
                                   m.known_h == kNone && m.size.width == inner.width &&
                                   room >= inner.width
                               ? m.size
                               : measure_leaf(n, inner.width, std::nullopt,
                                              AvailableSpace::definite(inner.width),
                                              AvailableSpace::max_content());
            // The content extent is a border-box size and at least the box itself, so a short text
            // in a tall box reports the box.
            n.leaf.content = {std::max(w, c.width + pb_w), std::max(h, c.height + pb_h)};
        }
    }
    const auto base = n.measurer->baseline(inner);
    // The measurer counts its baseline from the top of the content box, so top padding and border
    // are added: 4 + 1 + 12 gives 17. Without a baseline the bottom edge of the box stands in.
    return {{w, h}, base ? pad.top + bor.top + *base : h};
}

// Sizes here are border boxes, while the measurer works on content boxes: padding and borders come
// off what is known or offered, and go back onto what was measured before the limits apply. When
// both sizes come out known, from the parent or the leaf's own style, it goes to place_leaf
// instead.
LayoutEngine::Sized LayoutEngine::compute_leaf(LayoutId id, std::optional<float> known_w,
                                               std::optional<float> known_h,
                                               std::optional<float> parent_w,
                                               std::optional<float> parent_h,
                                               AvailableSpace avail_w, AvailableSpace avail_h,
                                               bool perform) {
    Node& n = nodes_[id];
    const LayoutStyle& s = n.style;
    const Edges pad = padding_of(s, parent_w);
    const Edges& bor = s.border_widths;
    const float pb_w = pad.left + pad.right + bor.left + bor.right;
    const float pb_h = pad.top + pad.bottom + bor.top + bor.bottom;
    // Sizes from the parent are final and already limited, so the leaf's own size, minimums and
    // maximums are not looked at.
    if (known_w && known_h) return place_leaf(n, *known_w, *known_h, pad, bor, pb_w, pb_h, perform);
    const auto min_w = resolve(s.min_width, parent_w), max_w = resolve(s.max_width, parent_w);
    const auto min_h = resolve(s.min_height, parent_h), max_h = resolve(s.max_height, parent_h);

    const bool probe_w = id == probe_ && probe_width_, probe_h = id == probe_ && !probe_width_;
    std::optional<float> w = known_w, h = known_h;
    if (!w && !probe_w) w = resolve(s.width, parent_w);
    if (!h && !probe_h) h = resolve(s.height, parent_h);
    // Only a size taken from the leaf's own style is clamped; a known one passes as it is.
    // clamp_to applies the maximum first and the minimum after, so with a minimum of 50 and a
    // maximum of 30 the result is 50.
    if (w && !known_w) w = clamp_to(*w, min_w, max_w);
    if (h && !known_h) h = clamp_to(*h, min_h, max_h);

    if (w && h) return place_leaf(n, *w, *h, pad, bor, pb_w, pb_h, perform);
    std::optional<float> inner_kw, inner_kh;
    if (w) inner_kw = std::max(0.0f, *w - pb_w);
    if (h) inner_kh = std::max(0.0f, *h - pb_h);
    AvailableSpace aw = inner_kw ? AvailableSpace::definite(*inner_kw) : shrink_by(avail_w, pb_w);
    // The content has to be measured within the maximum, or it would wrap for a width the box
    // won't have. With 500 offered, a maximum of 200 and 20 of padding and borders, the offer goes
    // from 480 to 180.
    if (max_w && aw.is_definite()) aw.value = std::min(aw.value, std::max(0.0f, *max_w - pb_w));
    const AvailableSpace ah =
        inner_kh ? AvailableSpace::definite(*inner_kh) : shrink_by(avail_h, pb_h);
    const Size measured = measure_leaf(n, inner_kw, inner_kh, aw, ah);
    if (!w) w = clamp_to(measured.width + pb_w, min_w, max_w);
    if (!h) h = clamp_to(measured.height + pb_h, min_h, max_h);
    if (perform) {
        // The limits may have made the box smaller than its content; the larger of the two is
        // kept, so text cut by a maximum height still reports its full height.
        n.leaf.content = {std::max(*w, measured.width + pb_w),
                          std::max(*h, measured.height + pb_h)};
    }
    const Size inner{std::max(0.0f, *w - pb_w), std::max(0.0f, *h - pb_h)};
    const auto base = n.measurer->baseline(inner);
    // A maximum may have cut what was measured, which less room could change.
    const bool settled =
        n.measurer->keeps_its_size() && (inner_kw || !max_w) && (inner_kh || !max_h);
    return {{*w, *h}, base ? pad.top + bor.top + *base : *h, settled};
}

// Finds the container's size in five steps: base sizes, lines, flexing, cross sizes, positions.
// Items are measured through size-only calls of compute_node, and only with `perform` are they
// laid out at their final sizes. A size-only pass still writes the children's offsets and the
// memo, which is what lets a later final pass replay it.
LayoutEngine::Sized LayoutEngine::compute_flex(LayoutId id, std::optional<float> known_w,
                                               std::optional<float> known_h,
                                               std::optional<float> parent_w,
                                               std::optional<float> parent_h,
                                               AvailableSpace avail_w, AvailableSpace avail_h,
                                               bool perform) {
    // This reference and `s` are held across the nested computations below, so no node may be
    // added while one runs: growing the node storage would leave them dangling.
    const Node& n = nodes_[id];
    const LayoutStyle& s = n.style;
    const bool row = s.direction == FlexDirection::Row;
    const Edges pad = padding_of(s, parent_w);
    const Edges& bor = s.border_widths;
    const float pb_w = pad.left + pad.right + bor.left + bor.right;
    const float pb_h = pad.top + pad.bottom + bor.top + bor.bottom;
    const auto min_w = resolve(s.min_width, parent_w), max_w = resolve(s.max_width, parent_w);
    const auto min_h = resolve(s.min_height, parent_h), max_h = resolve(s.max_height, parent_h);

    const bool probe_w = id == probe_ && probe_width_, probe_h = id == probe_ && !probe_width_;
    std::optional<float> w = known_w, h = known_h;
    if (!w && !probe_w) w = resolve(s.width, parent_w);
    if (!h && !probe_h) h = resolve(s.height, parent_h);
    // A container's own size can't fall below its padding and borders, even when its maximum is
    // smaller: a width of 10 with 16 of padding becomes 16. Sizes given by the caller are taken as
    // they are.
    if (w && !known_w) w = std::max(clamp_to(*w, min_w, max_w), pb_w);
    if (h && !known_h) h = std::max(clamp_to(*h, min_h, max_h), pb_h);
    // This covers nodes with no children at all. A container whose children are all absolute goes
    // on with zero items and one empty line.
    if (n.child_count == 0) {
        // An empty box: its padding and borders within its limits.
        const auto empty = [](float pb, std::optional<float> lo, std::optional<float> hi) {
            // With 16 of padding and borders, a minimum of 40 gives 24 + 16 = 40, while a maximum
            // of 10 leaves nothing inside and gives 16: padding wins over the maximum.
            return std::max(0.0f, clamp_to(0.0f + pb, lo, hi) - pb) + pb;
        };
        const float width = w ? *w : empty(pb_w, min_w, max_w);
        const float height = h ? *h : empty(pb_h, min_h, max_h);
        return {{width, height}, height};
    }
    // The container's own style has supplied a size the caller didn't, so only now is its final
    // size known and comparable with the last computation. If that one holds, the children are
    // placed from it and all the steps below are skipped.
    if (perform && w && h && !(known_w && known_h)) {
        float baseline = 0;
        if (replay(id, {*w, *h}, parent_w, parent_h, baseline)) return {{*w, *h}, baseline};
    }
    std::optional<float> inner_w, inner_h;
    if (w) inner_w = std::max(0.0f, *w - pb_w);
    if (h) inner_h = std::max(0.0f, *h - pb_h);
    // The room for content: exactly the inside of a known size, otherwise the offer less padding
    // and borders. Min-content and max-content offers pass through unchanged, as there is no
    // number to subtract from.
    AvailableSpace cavail_w =
        inner_w ? AvailableSpace::definite(*inner_w) : shrink_by(avail_w, pb_w);
    AvailableSpace cavail_h =
        inner_h ? AvailableSpace::definite(*inner_h) : shrink_by(avail_h, pb_h);
    if (!inner_w && max_w && cavail_w.is_definite()) {
        cavail_w.value = std::min(cavail_w.value, std::max(0.0f, *max_w - pb_w));
    }
    if (!inner_h && max_h && cavail_h.is_definite()) {
        cavail_h.value = std::min(cavail_h.value, std::max(0.0f, *max_h - pb_h));
    }

    // From here on the work is done along a main and a cross axis: width and height for a row,
    // height and width for a column. Both stay empty while the size is for the content to decide.
    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    const AvailableSpace avail_cross = row ? cavail_h : cavail_w;
    // A percentage gap refers to the inner main size, so it counts as zero while that size is
    // unknown.
    const float gap = resolve_or_zero(row ? s.gap_x : s.gap_y, inner_main);
    const auto main_of = [row](Size z) { return row ? z.width : z.height; };
    const auto cross_of = [row](Size z) { return row ? z.height : z.width; };
    // Sizes along the axes turned back into width/height arguments.
    const auto as_w = [row](std::optional<float> main, std::optional<float> cross) {
        // The two helpers are used as a pair with the same arguments. In a column, an unknown main
        // size and a cross size of 30 become a width of 30 and an unknown height.
        return row ? main : cross;
    };
    const auto as_h = [row](std::optional<float> main, std::optional<float> cross) {
        return row ? cross : main;
    };

    // 1. Items and their flex base sizes.
    const size_t base = items_.size();
    const uint32_t first = n.first_child, count = n.child_count;
    for (uint32_t c = 0; c < count; ++c) {
        const LayoutId child = children_[first + c];
        const LayoutStyle& cs = nodes_[child].style;
        // Absolute children take no room and don't flex; they are laid out at the very end,
        // against the finished size of the container.
        if (cs.position == Position::Absolute) continue;
        // The items' storage never moves during a computation (see reserve_items).
        Item& it = items_.emplace_back();
        it.id = child;
        const Edges margin = margin_of(cs, inner_w);
        it.margin_main = row ? margin.left + margin.right : margin.top + margin.bottom;
        it.margin_cross = row ? margin.top + margin.bottom : margin.left + margin.right;
        it.margin_main_start = row ? margin.left : margin.top;
        it.margin_cross_start = row ? margin.top : margin.left;
        const float cm = it.margin_cross;
        it.align = cs.align_self.value_or(s.align_items);
        it.grow_factor = cs.grow;
        it.shrink_factor = cs.shrink;
        // Items of a column sit below each other and share no baseline. Turning the alignment into
        // Start here lets the later steps treat Baseline as something that happens in rows only.
        if (!row && it.align == Align::Baseline) it.align = Align::Start;
        const Edges cpad = padding_of(cs, inner_w);
        const float cpb_main =
            row ? cpad.left + cpad.right + cs.border_widths.left + cs.border_widths.right
                : cpad.top + cpad.bottom + cs.border_widths.top + cs.border_widths.bottom;
        it.cross_style = resolve(row ? cs.height : cs.width, inner_cross);
        const auto cmin = resolve(row ? cs.min_height : cs.min_width, inner_cross);
        const auto cmax = resolve(row ? cs.max_height : cs.max_width, inner_cross);
        it.min_cross = cmin.value_or(0);
        it.max_cross = cmax.value_or(INFINITY);
        const auto mmin = resolve(row ? cs.min_width : cs.min_height, inner_main);
        const auto mmax = resolve(row ? cs.max_width : cs.max_height, inner_main);
        const bool hidden = (row ? cs.overflow_x : cs.overflow_y) != Overflow::Visible;
        // An item with no usable minimum that lets its content show may not shrink below that
        // content. The measuring is put off until flexing needs it; an item that clips or scrolls
        // can shrink to its padding and borders.
        it.min_auto = !mmin && !hidden;
        it.min_main = std::max(mmin.value_or(0), cpb_main);
        it.max_main = mmax.value_or(INFINITY);
        if (it.cross_style) it.cross_style = clamp_to(*it.cross_style, cmin, cmax);

        std::optional<float> known_cross = it.cross_style;
        // Across a wrapping container, items are stretched to their line once it is known.
        if (!known_cross && it.align == Align::Stretch && inner_cross && !s.wrap) {
            // A stretched item's cross size is known before any measuring: 100 inside the
            // container less 8 of margins gives 92, or 80 with a maximum of 80. Text is then
            // measured at the width it will really have.
            known_cross = clamp_to(std::max(0.0f, *inner_cross - cm), cmin, cmax);
        }
        std::optional<float> basis = resolve(cs.basis, inner_main);
        // `basis_cross` stays unset unless the content is measured below, so `basis_measured` has
        // to be tested before it is read.
        it.basis_measured = false;
        it.basis_baseline = NAN;
        it.settled = true;
        it.widest = 0;
        // The base size comes from the flex basis, then from the item's own main size, and last
        // from its content. A percentage of an unknown size resolves to nothing and falls through
        // to the next.
        if (!basis) basis = resolve(row ? cs.width : cs.height, inner_main);
        if (!basis) {
            // The content's own size along the main axis, however much room there is.
            const AvailableSpace am = AvailableSpace::max_content();
            const AvailableSpace ac =
                inner_cross ? AvailableSpace::definite(std::max(0.0f, *inner_cross - cm))
                            : shrink_by(avail_cross, cm);
            const Sized z = compute_node(child, as_w(std::nullopt, known_cross),
                                         as_h(std::nullopt, known_cross), inner_w, inner_h,
                                         row ? am : ac, row ? ac : am, false);
            basis = main_of(z.size);
            it.basis_measured = true;
            it.basis_baseline = z.baseline;
            it.basis_cross = cross_of(z.size);
            it.settled = z.settled;
            it.widest = it.basis_cross;
        }
        it.known_cross = known_cross;
        it.basis = std::max(*basis, cpb_main);
        // The base size within the item's limits decides how lines break and whether a line grows
        // or shrinks. The unclamped base is kept as well, because flexing starts from it.
        it.hypothetical = clamp_to(it.basis, it.min_main, it.max_main);
    }
    // A nested compute_flex cuts the stack back to where it found it, so whatever lies above
    // `base` now is this container's, and its items keep their indices through later calls.
    const size_t item_count = items_.size() - base;
    const auto item = [&](size_t i) -> Item& { return items_[base + i]; };
    const auto outer_main = [](const Item& it, float v) { return v + it.margin_main; };
    const auto cross_margins = [](const Item& it) { return it.margin_cross; };
    bool probed = false;  // content minimums were measured, with the least room
    // The smallest main size an item's content allows (for a min size left automatic).
    const auto content_min = [&](size_t i) {
        Item& it = item(i);
        if (!it.min_auto) return;
        // Cleared before measuring, so each item is probed at most once per computation.
        it.min_auto = false;
        probed = true;
        const Item& copy = it;
        const float cm = cross_margins(copy);
        const AvailableSpace ac = inner_cross
                                      ? AvailableSpace::definite(std::max(0.0f, *inner_cross - cm))
                                      : shrink_by(avail_cross, cm);
        // Measuring the item may run containers inside it that probe their own items. Saving and
        // restoring the probe keeps it right for the computation that surrounds this one.
        const LayoutId saved_probe = probe_;
        const bool saved_axis = probe_width_;
        probe_ = copy.id;
        probe_width_ = row;
        const Sized z = compute_node(copy.id, as_w(std::nullopt, copy.known_cross),
                                     as_h(std::nullopt, copy.known_cross), inner_w, inner_h,
                                     row ? AvailableSpace::min_content() : ac,
                                     row ? ac : AvailableSpace::min_content(), false);
        probe_ = saved_probe;
        probe_width_ = saved_axis;
        Item& again = it;
        float content = main_of(z.size);
        const LayoutStyle& cs = nodes_[again.id].style;
        // An item's own size caps its content minimum: with a width of 60 around content that
        // needs 90, the item may shrink to 60. Its maximum caps it too, just below.
        if (const auto specified = resolve(row ? cs.width : cs.height, inner_main)) {
            content = std::min(content, *specified);
        }
        again.min_main = std::max(again.min_main, std::min(content, again.max_main));
    };

    // 2. Lines, and the container's main size. A wrapping container starts a new line where the
    // next item would not fit the room along its main axis; any other has one line.
    const size_t lines_base = lines_.size();
    float limit = INFINITY;  // the room a line may fill
    float longest = 0;       // the outer main size of the longest line
    if (s.wrap) {
        const AvailableSpace room = row ? cavail_w : cavail_h;
        if (inner_main) {
            limit = *inner_main;
        } else {
            if (room.is_definite()) {
                limit = room.value;
            } else if (room.kind == AvailableSpace::Kind::MinContent) {
                // With the least room offered, each item that takes any takes a line of its own,
                // unless a minimum size of the container raises the limit again.
                limit = 0;
            }
            const auto lo = row ? min_w : min_h;
            const auto hi = row ? max_w : max_h;
            const float pb_main = row ? pb_w : pb_h;
            if (hi) limit = std::min(limit, std::max(0.0f, *hi - pb_main));
            // The minimum is applied after the maximum, so it wins here as it does in clamp_to.
            // Both are border-box limits, hence the padding and borders taken off.
            if (lo) limit = std::max(limit, *lo - pb_main);
        }
        // A line of items that sum to the limit fits it, whatever rounding the sums went through.
        constexpr float kFits = 1.0f / 64;
        uint32_t begin = 0;
        float used = 0;
        for (uint32_t i = 0; i < item_count; ++i) {
            const float outer = outer_main(item(i), item(i).hypothetical);
            // With a limit of 100 and a gap of 10, items of 40, 40 and 30 break after the second:
            // 40 + 10 + 40 = 90 fits, 90 + 10 + 30 = 130 doesn't. The test on `begin` lets a line
            // take its first item however large, so no empty line comes before an oversized one.
            if (i > begin && used + gap + outer > limit + kFits) {
                lines_.push_back({begin, i, 0, 0, 0});
                longest = std::max(longest, used);
                begin = i;
                used = outer;
            } else {
                used += (i > begin ? gap : 0) + outer;
            }
        }
        // The last line is still open when the loop ends. Without items this adds an empty line,
        // so a container has at least one line either way.
        lines_.push_back({begin, static_cast<uint32_t>(item_count), 0, 0, 0});
        longest = std::max(longest, used);
    } else {
        const float gaps = item_count > 1 ? gap * static_cast<float>(item_count - 1) : 0;
        for (size_t i = 0; i < item_count; ++i)
            longest += outer_main(item(i), item(i).hypothetical);
        longest += gaps;
        lines_.push_back({0, static_cast<uint32_t>(item_count), 0, 0, 0});
    }
    const size_t lines_end = lines_.size();
    float main_size;
    if (inner_main) {
        main_size = *inner_main;
    } else {
        const auto lo = row ? min_w : min_h;
        const auto hi = row ? max_w : max_h;
        const float pb_main = row ? pb_w : pb_h;
        // The limits apply to the border box, so padding and borders are added for the clamp and
        // taken off after. The outer max keeps the inside from going negative when a maximum is
        // smaller than they are.
        main_size = std::max(0.0f, clamp_to(longest + pb_main, lo, hi) - pb_main);
    }

    // 3. Flexible lengths, line by line.
    for (size_t l = lines_base; l < lines_end; ++l) {
        const size_t begin = lines_[l].begin, end = lines_[l].end, count_on = end - begin;
        const float gaps = count_on > 1 ? gap * static_cast<float>(count_on - 1) : 0;
        float sum_hyp = 0;
        for (size_t i = begin; i < end; ++i) sum_hyp += outer_main(item(i), item(i).hypothetical);
        // The sign of the free room, taken with every item at its clamped base size, decides once
        // for the whole line whether it grows or shrinks; the rounds below don't change it.
        const float free = main_size - sum_hyp - gaps;
        const bool growing = free > 0;
        for (size_t i = begin; i < end; ++i) {
            Item& it = item(i);
            it.target_main = it.hypothetical;
            const float factor = growing ? it.grow() : it.shrink();
            // An item already held by a limit in the direction of flexing keeps its clamped size.
            // When growing, a base of 50 cut to a maximum of 40 stays at 40; when shrinking, a
            // base of 20 raised to a minimum of 30 stays at 30.
            it.frozen = factor == 0 || free == 0 || (growing && it.basis > it.hypothetical) ||
                        (!growing && it.basis < it.hypothetical);
        }
        if (free == 0) continue;
        for (size_t i = begin; i < end; ++i) {
            // Content minimums matter when items shrink, or grow from a base that never looked
            // at their content.
            if (!item(i).frozen && (!growing || !item(i).basis_measured)) content_min(i);
        }
        // Each round shares out the room and freezes items that hit a limit. Take 300 for two
        // items with base 0 and grow 1, the first with a maximum of 50: both aim for 150, the
        // first is cut to 50 and frozen, and the next round gives the second 250. A round that
        // doesn't end the loop freezes an item, so one more round than items is enough.
        for (size_t round = 0; round <= count_on; ++round) {
            float used = gaps, grow_sum = 0, shrink_sum = 0;
            bool any = false;
            for (size_t i = begin; i < end; ++i) {
                const Item& it = item(i);
                if (it.frozen) {
                    used += outer_main(it, it.target_main);
                } else {
                    any = true;
                    // Items still flexing count with their base size, not the target of the last
                    // round, since each round shares the room out afresh.
                    used += outer_main(it, it.basis);
                    grow_sum += it.grow();
                    shrink_sum += it.shrink() * it.basis;
                }
            }
            if (!any) break;
            float remaining = main_size - used;
            // Grow factors that sum to less than one take only that part of the room: a single
            // item with 0.5 and 100 free grows by 50.
            if (growing && grow_sum < 1) remaining *= grow_sum;
            float violation = 0;
            for (size_t i = begin; i < end; ++i) {
                Item& it = item(i);
                if (it.frozen) continue;
                float target = it.basis;
                if (growing && grow_sum > 0) {
                    target += remaining * it.grow() / grow_sum;
                } else if (!growing && shrink_sum > 0) {
                    // Shrinking is weighted by base size, so large items give up more. Bases of
                    // 300 and 100 in a room of 320 lose 60 and 20, ending at 240 and 80.
                    target += remaining * it.shrink() * it.basis / shrink_sum;
                }
                const float clamped = clamp_to(target, it.min_main, it.max_main);
                // Positive when a minimum raised the item, negative when a maximum cut it. The sum
                // tells which kind outweighs the other, and only items of that kind are frozen, as
                // the rest may still get a different share.
                it.violation = clamped - target;
                violation += it.violation;
                it.target_main = clamped;
            }
            for (size_t i = begin; i < end; ++i) {
                Item& it = item(i);
                if (it.frozen) continue;
                if (violation == 0 || (violation > 0 && it.violation > 0) ||
                    (violation < 0 && it.violation < 0)) {
                    it.frozen = true;
                }
            }
            if (violation == 0) break;
        }
    }
    // Items that did not flex still respect their content minimum when they are too big.
    for (size_t i = 0; i < item_count; ++i) {
        item(i).target_main = std::max(item(i).target_main, item(i).min_main);
    }

    // 4. Cross sizes.
    for (size_t i = 0; i < item_count; ++i) {
        Item& it = item(i);
        const float cm = cross_margins(it);
        float cross;
        // NAN marks a baseline not found yet. Where it is read, the item's bottom or far edge
        // stands in, and a final pass replaces it with the one from the item's own layout.
        float baseline = NAN;
        if (it.known_cross) {
            cross = *it.known_cross;
            // Measured at this cross size already: its baseline holds if it kept its base size.
            if (it.basis_measured && it.target_main == it.basis) {
                baseline = it.basis_baseline;
            } else if (nodes_[it.id].child_count == 0 && !nodes_[it.id].measurer) {
                baseline = row ? cross : it.target_main;  // an empty box: its bottom edge
            }
            if (it.align == Align::Baseline) {
                // Its size is known, but the line needs where its text sits inside it.
                const bool saved_want = want_baseline_;
                // The flag asks nested size-only passes for a real baseline even though both sizes
                // are known. It is put back after, so that other measurements aren't affected.
                want_baseline_ = true;
                baseline =
                    compute_node(it.id, as_w(it.target_main, cross), as_h(it.target_main, cross),
                                 inner_w, inner_h,
                                 AvailableSpace::definite(row ? it.target_main : cross),
                                 AvailableSpace::definite(row ? cross : it.target_main), false)
                        .baseline;
                want_baseline_ = saved_want;
            }
        } else if (it.basis_measured && it.target_main == it.basis && nodes_[it.id].content_sized) {
            // Kept the size its content asked for: the measurement of its base size holds.
            cross = std::clamp(it.basis_cross, it.min_cross, std::max(it.min_cross, it.max_cross));
            baseline = it.basis_baseline;
        } else {
            const AvailableSpace ac =
                inner_cross ? AvailableSpace::definite(std::max(0.0f, *inner_cross - cm))
                            : shrink_by(avail_cross, cm);
            const AvailableSpace am = AvailableSpace::definite(it.target_main);
            // The main size is settled and the cross size is not: a text in a row is measured at
            // its flexed width to find how tall it wraps.
            const Sized z = compute_node(it.id, as_w(it.target_main, std::nullopt),
                                         as_h(it.target_main, std::nullopt), inner_w, inner_h,
                                         row ? am : ac, row ? ac : am, false);
            cross =
                std::clamp(cross_of(z.size), it.min_cross, std::max(it.min_cross, it.max_cross));
            baseline = z.baseline;
            it.settled &= z.settled;
            it.widest = std::max(it.widest, cross_of(z.size));
        }
        it.target_cross = cross;
        it.baseline = baseline;
    }
    // The lines' cross sizes. One line is as large as the container across; wrapped lines are as
    // large as their items, and share what room is left over.
    const float cross_gap = s.wrap ? resolve_or_zero(row ? s.gap_y : s.gap_x, inner_cross) : 0;
    float lines_cross = 0;
    for (size_t l = lines_base; l < lines_end; ++l) {
        float max_above = 0, max_below = 0, line_cross = 0;
        bool any_baseline = false;
        for (size_t i = lines_[l].begin; i < lines_[l].end; ++i) {
            const Item& it = item(i);
            const float outer = it.target_cross + cross_margins(it);
            line_cross = std::max(line_cross, outer);
            if (row && it.align == Align::Baseline) {
                const float b = it.margin_cross_start +
                                (std::isnan(it.baseline) ? it.target_cross : it.baseline);
                max_above = std::max(max_above, b);
                max_below = std::max(max_below, outer - b);
                any_baseline = true;
            }
        }
        // Lining up baselines can need more room than the tallest item. Heights of 20 and 30 with
        // baselines at 15 and 10 reach 15 above and 20 below, so the line is 35 across.
        if (any_baseline) line_cross = std::max(line_cross, max_above + max_below);
        lines_[l].cross = line_cross;
        lines_[l].above = max_above;
        lines_cross += line_cross + (l > lines_base ? cross_gap : 0);
    }
    float cross_size;
    if (inner_cross) {
        cross_size = *inner_cross;
    } else {
        const auto lo = row ? min_h : min_w;
        const auto hi = row ? max_h : max_w;
        const float pb_cross = row ? pb_h : pb_w;
        cross_size = std::max(0.0f, clamp_to(lines_cross + pb_cross, lo, hi) - pb_cross);
    }
    if (!s.wrap) {
        // The single line keeps the position of zero it was added with, and takes the container's
        // cross size even when its items are larger.
        lines_[lines_base].cross = cross_size;
    } else {
        const float spare = cross_size - lines_cross;
        // Lines of 30 and 40 with a gap of 10 in a room of 100 leave 20, so each gets 10 more: the
        // first is 40 at 0, the second 50 at 50. When the lines don't fit, they keep their sizes
        // and run past the edge.
        const float share = spare > 0 ? spare / static_cast<float>(lines_end - lines_base) : 0;
        float pos = 0;
        for (size_t l = lines_base; l < lines_end; ++l) {
            lines_[l].cross += share;
            lines_[l].pos = pos;
            pos += lines_[l].cross + cross_gap;
        }
    }
    for (size_t l = lines_base; l < lines_end; ++l) {
        for (size_t i = lines_[l].begin; i < lines_[l].end; ++i) {
            Item& it = item(i);
            // These items were measured without a cross size, because the container's was unknown
            // or it wraps. Now that the line has one they are stretched to it, within their
            // limits.
            if (!it.known_cross && it.align == Align::Stretch && !it.cross_style) {
                const float cm = cross_margins(it);
                it.target_cross = std::clamp(std::max(0.0f, lines_[l].cross - cm), it.min_cross,
                                             std::max(it.min_cross, it.max_cross));
            }
        }
    }

    const float width = w ? *w : (row ? main_size : cross_size) + pb_w;
    const float height = h ? *h : (row ? cross_size : main_size) + pb_h;
    float own_baseline = height;

    // 5. Positions (and the children's own layout) when this is the final pass.
    float first_pos = 0, first_fallback = 0;
    bool settled = false;
    const float main_start = row ? pad.left + bor.left : pad.top + bor.top;
    const float cross_start = row ? pad.top + bor.top : pad.left + bor.left;
    for (size_t l = lines_base; l < lines_end; ++l) {
        const Line line = lines_[l];
        const size_t count_on = line.end - line.begin;
        float used = count_on > 1 ? gap * static_cast<float>(count_on - 1) : 0;
        for (size_t i = line.begin; i < line.end; ++i) {
            used += outer_main(item(i), item(i).target_main);
        }
        const float remaining = main_size - used;
        float pos = main_start, between = gap;
        switch (s.justify) {
            case Justify::Start:
                break;
            case Justify::Center:
                // The remaining room may be negative when the items overflow: at -20 a centred
                // line starts 10 before the edge and spills equally on both sides.
                pos += remaining / 2;
                break;
            case Justify::End:
                pos += remaining;
                break;
            case Justify::SpaceBetween:
                // Overflowing items, or one alone, sit as with Start. Three items with 60 left
                // over get 30 more in each of the two spaces.
                if (remaining > 0 && count_on > 1) {
                    between += remaining / static_cast<float>(count_on - 1);
                }
                break;
        }
        for (size_t i = line.begin; i < line.end; ++i) {
            const Item& it = item(i);
            float baseline = it.baseline;
            if (perform) {
                const float cw = row ? it.target_main : it.target_cross;
                const float ch = row ? it.target_cross : it.target_main;
                // The item gets both sizes as known, so this call lays out its inside and can't
                // change how large it is. Its baseline replaces the measured one, since stretching
                // may have moved it.
                baseline =
                    compute_node(it.id, cw, ch, inner_w, inner_h, AvailableSpace::definite(cw),
                                 AvailableSpace::definite(ch), true)
                        .baseline;
            }
            const float m_main = it.margin_main_start;
            const float m_cross = it.margin_cross_start;
            const float free_cross = line.cross - it.target_cross - cross_margins(it);
            float cross_off = 0;
            switch (it.align) {
                case Align::Start:
                case Align::Stretch:
                    break;
                case Align::Center:
                    cross_off = free_cross / 2;
                    break;
                case Align::End:
                    cross_off = free_cross;
                    break;
                case Align::Baseline:
                    // Puts the item's baseline at the line's: with 15 above and a baseline at 10,
                    // the item moves down 5. The margin is taken off because the position below
                    // adds it again.
                    cross_off = line.above - it.margin_cross_start -
                                (std::isnan(baseline) ? it.target_cross : baseline);
                    break;
            }
            const float main_pos = pos + m_main;
            const float cross_pos = cross_start + line.pos + m_cross + cross_off;
            // The first item gives the container its baseline. With no items the bottom edge set
            // above stays.
            if (i == 0) {
                first_pos = row ? cross_pos : main_pos;
                first_fallback = row ? it.target_cross : it.target_main;
                own_baseline = first_pos + (std::isnan(baseline) ? first_fallback : baseline);
            }
            {
                Node& cn = nodes_[it.id];
                const LayoutStyle& cs = cn.style;
                // Insets of an item in the flow shift that item alone: `pos` moves on as if they
                // weren't there, and the container's baseline is already taken. Left wins over
                // right, and top over bottom, when both are set.
                Point offset = row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
                if (cs.rare != LayoutStyle::kNoRare) {
                    const EdgeLengths& inset = rare_[cs.rare].inset;
                    if (const auto l = resolve(inset.left, inner_w)) {
                        offset.x += *l;
                    } else if (const auto r = resolve(inset.right, inner_w)) {
                        offset.x -= *r;
                    }
                    if (const auto t = resolve(inset.top, inner_h)) {
                        offset.y += *t;
                    } else if (const auto b = resolve(inset.bottom, inner_h)) {
                        offset.y -= *b;
                    }
                }
                cn.offset = offset;
                cn.placed = row ? Size{it.target_main, it.target_cross}
                                : Size{it.target_cross, it.target_main};
            }
            pos += outer_main(it, it.target_main) + between;
        }
    }
    {
        // Whether this computation would go the same way with the sizes it found known (and
        // a final pass at this size replay it). A size the content decided makes no difference
        // along the main axis, where the items are measured without it. Across, each item
        // measured without a cross size must come out the same when offered the line's room, or
        // given the line's size when it is stretched to it.
        bool same = id != probe_;
        // Percentages found no size to refer to in this pass. Once the size is known they would
        // resolve, and the items would come out differently.
        if (!inner_main) same &= !n.children_percent && !n.uses_percent;
        // Lines broken within the room offered break the same way at the longest one's size,
        // but not where an item wider than the room made the container wider still.
        if (!inner_main && s.wrap) same &= main_size <= limit;
        if (!inner_cross) {
            // Content minimums were measured with the cross room offered, not with the size found
            // here, so a known cross size could give other ones.
            same &= !n.children_percent && !probed;
            for (size_t i = 0; same && i < item_count; ++i) {
                const Item& it = item(i);
                if (it.cross_style) continue;
                const float line = std::max(0.0f, cross_size - cross_margins(it));
                const AvailableSpace room = shrink_by(avail_cross, cross_margins(it));
                const float most = room.is_definite()                              ? room.value
                                   : room.kind == AvailableSpace::Kind::MaxContent ? INFINITY
                                                                                   : 0.0f;
                // The line has to hold the widest measurement and lie within the room offered. An
                // item 80 across in a line of 100 passes when 300 was offered; under a min-content
                // offer only a line of zero does.
                same = it.settled && it.widest <= line && line <= most;
                // The first item's baseline becomes the node's, and it may move when the item
                // is stretched wider than it was measured (in one line, before it is measured).
                if (same && i == 0 && it.align == Align::Stretch && !s.wrap) {
                    same = it.basis_measured && it.target_main == it.basis &&
                           it.basis_cross == clamp_to(line, it.min_cross, it.max_cross);
                }
            }
        }
        // The answer to the caller is taken before the baseline conditions, which bear only on
        // whether the stored placements can be replayed.
        settled = same;
        // Items lined up by baseline sit by their final baselines, which only a final pass has.
        same &= !want_baseline_;
        for (size_t i = 0; same && !perform && row && i < item_count; ++i) {
            same = item(i).align != Align::Baseline;
        }
        Node& self = nodes_[id];
        // Written even when it is false: the children's offsets were just overwritten, so an older
        // memo would no longer describe them.
        self.memo.valid = same;
        self.memo.parent_w = key(parent_w);
        self.memo.parent_h = key(parent_h);
        self.memo.size = {width, height};
        self.memo.first_item = item_count > 0 ? item(0).id : UINT32_MAX;
        self.memo.first_pos = first_pos;
        self.memo.first_fallback = first_fallback;
    }
    // Pops this container's items and lines, after which `item` must not be used. Shrinking a
    // vector keeps its storage, so the references held by containers further up stay valid.
    items_.resize(base);
    lines_.resize(lines_base);

    // Absolute children wait for the container's final size, and since they don't affect it, a
    // size-only pass leaves them out.
    if (perform) {
        for (uint32_t c = 0; c < count; ++c) {
            const LayoutId child = children_[first + c];
            if (nodes_[child].style.position == Position::Absolute) {
                layout_absolute(child, {width, height}, bor, pad);
            }
        }
    }
    return {{width, height}, own_baseline, settled};
}

}  // namespace ui
