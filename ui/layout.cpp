#include "ui/layout.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr float kNone = -1;  // cache keys: "not known"

float key(std::optional<float> v) { return v ? *v : kNone; }
float key(AvailableSpace a) {
    if (a.kind == AvailableSpace::Kind::Definite) return a.value;
    return a.kind == AvailableSpace::Kind::MinContent ? -3 : -2;
}

AvailableSpace shrink_by(AvailableSpace a, float amount) {
    if (!a.is_definite()) return a;
    return AvailableSpace::definite(std::max(0.0f, a.value - amount));
}

float clamp_to(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi) v = std::min(v, *hi);
    if (lo) v = std::max(v, *lo);
    return v;
}

}  // namespace

// The storage of the last engine, so that each frame's tree reuses the memory of the one before.
LayoutEngine::Spare& LayoutEngine::spare() {
    thread_local Spare s;
    return s;
}

LayoutEngine::LayoutEngine() {
    Spare& spare = LayoutEngine::spare();
    nodes_ = std::move(spare.nodes);
    children_ = std::move(spare.children);
    items_ = std::move(spare.items);
    nodes_.clear();
    children_.clear();
    items_.clear();
}

LayoutEngine::~LayoutEngine() {
    Spare& spare = LayoutEngine::spare();
    if (nodes_.capacity() > spare.nodes.capacity()) {
        spare.nodes = std::move(nodes_);
        spare.children = std::move(children_);
        spare.items = std::move(items_);
    }
}

void LayoutEngine::clear() {
    nodes_.clear();
    children_.clear();
    items_.clear();
}

LayoutStyle::LayoutStyle(const Style& s)
    : width(s.width),
      height(s.height),
      min_width(s.min_width),
      min_height(s.min_height),
      max_width(s.max_width),
      max_height(s.max_height),
      basis(s.basis),
      gap_x(s.gap_x),
      gap_y(s.gap_y),
      padding(s.padding),
      margin(s.margin),
      inset(s.inset),
      border_widths(s.border_widths),
      grow(s.grow),
      shrink(s.shrink),
      direction(s.direction),
      justify(s.justify),
      align_items(s.align_items),
      align_self(s.align_self),
      position(s.position),
      overflow_x(s.overflow_x),
      overflow_y(s.overflow_y) {}

inline Edges LayoutEngine::fixed_edges(const EdgeLengths& e) const {
    // No side is a percentage; most are left automatic.
    const auto px = [this](Length l) {
        if (l.kind == Length::Kind::Auto) return 0.0f;
        return l.kind == Length::Kind::Px ? l.value : l.value * rem_;
    };
    return {px(e.top), px(e.right), px(e.bottom), px(e.left)};
}

LayoutId LayoutEngine::add_node(const Style& style, std::span<const LayoutId> children) {
    const auto id = static_cast<LayoutId>(nodes_.size());
    bool children_percent = false, children_content_sized = true, contiguous = true;
    uint32_t first = id, count = 1;
    for (LayoutId c : children) {
        Node& child = nodes_[c];
        children_percent |= child.uses_percent;
        children_content_sized &= child.content_sized;
        // A child under two parents (or twice under one) leaves the ids to the recursive walk.
        contiguous &= child.subtree_contiguous && child.parent == UINT32_MAX;
        child.parent = id;
        first = std::min(first, child.subtree_first);
        count += c - child.subtree_first + 1;  // the child's subtree, when it is contiguous
    }
    Node& n = nodes_.emplace_back(style);
    n.subtree_first = first;
    n.subtree_contiguous = contiguous && count == id - first + 1;
    // Bitwise, not short-circuit: every style is looked at in full anyway.
    const auto pct = [](Length l) { return l.kind == Length::Kind::Percent; };
    const auto edges_pct = [&](const EdgeLengths& e) {
        return pct(e.top) | pct(e.right) | pct(e.bottom) | pct(e.left);
    };
    const bool padding_pct = edges_pct(style.padding), margin_pct = edges_pct(style.margin);
    n.uses_percent = pct(style.width) | pct(style.height) | pct(style.min_width) |
                     pct(style.min_height) | pct(style.max_width) | pct(style.max_height) |
                     padding_pct | pct(style.gap_x) | pct(style.gap_y) | pct(style.basis) |
                     margin_pct | edges_pct(style.inset);
    n.style.padding_fixed = !padding_pct;
    n.style.margin_fixed = !margin_pct;
    if (!padding_pct) n.style.padding_px = fixed_edges(style.padding);
    if (!margin_pct) n.style.margin_px = fixed_edges(style.margin);
    n.children_percent = children_percent;
    const auto bounded = [](Length l) { return l.kind != Length::Kind::Auto; };
    n.content_sized = children_content_sized && !n.uses_percent && !bounded(style.max_width) &&
                      !bounded(style.max_height);
    n.first_child = static_cast<uint32_t>(children_.size());
    n.child_count = static_cast<uint32_t>(children.size());
    children_.insert(children_.end(), children.begin(), children.end());
    return id;
}

LayoutId LayoutEngine::add_leaf(const Style& style, Measurer& measurer) {
    const LayoutId id = add_node(style, {});
    nodes_[id].measurer = &measurer;
    return id;
}

Edges LayoutEngine::resolve_edges(const EdgeLengths& e, std::optional<float> parent_w) const {
    // Percentages of padding and margin on every side refer to the parent's width.
    return {resolve_or_zero(e.top, parent_w), resolve_or_zero(e.right, parent_w),
            resolve_or_zero(e.bottom, parent_w), resolve_or_zero(e.left, parent_w)};
}

void LayoutEngine::reserve_items() {
    // The items on the stack belong to containers on one path down the tree, so there are never
    // more of them than children: with this room, references to them stay valid.
    if (items_.capacity() < children_.size()) items_.reserve(children_.size());
}

void LayoutEngine::compute(LayoutId root, Size available) {
    if (root >= nodes_.size()) return;
    reserve_items();
    const LayoutStyle& s = nodes_[root].style;
    const Edges m = margin_of(s, available.width);
    compute_node(root, std::nullopt, std::nullopt, available.width, available.height,
                 AvailableSpace::definite(std::max(0.0f, available.width - m.left - m.right)),
                 AvailableSpace::definite(std::max(0.0f, available.height - m.top - m.bottom)),
                 true);
    nodes_[root].offset = {m.left, m.top};
    place(root);
}

void LayoutEngine::compute_item(LayoutId root, float width) {
    if (root >= nodes_.size()) return;
    reserve_items();
    width = std::max(0.0f, width);
    const LayoutStyle& s = nodes_[root].style;
    const Edges m = resolve_edges(s.margin, width);
    const float inner = std::max(0.0f, width - m.left - m.right);
    compute_node(root, inner, std::nullopt, width, std::nullopt, AvailableSpace::definite(inner),
                 AvailableSpace::max_content(), true);
    nodes_[root].offset = {m.left, m.top};
    place(root);
}

Point LayoutEngine::content_extent(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    const Node& n = nodes_[id];
    Point far{n.absolute.x, n.absolute.y};
    for (uint32_t i = 0; i < n.child_count; ++i) {
        const LayoutId c = children_[n.first_child + i];
        const Node& child = nodes_[c];
        const Size box = child.measurer ? child.content : child.size;
        far.x = std::max(far.x, child.absolute.x + std::max(box.width, child.size.width));
        far.y = std::max(far.y, child.absolute.y + std::max(box.height, child.size.height));
        if (child.child_count == 0) continue;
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

Bounds LayoutEngine::bounds(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    return {nodes_[id].absolute, nodes_[id].size};
}

float LayoutEngine::baseline(LayoutId id) const {
    if (id >= nodes_.size()) return 0;
    return nodes_[id].baseline;
}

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
    const float pw = n.uses_percent ? key(parent_w) : kNone;
    const float ph = n.uses_percent ? key(parent_h) : kNone;
    const float aw = key(avail_w), ah = key(avail_h);
    const bool probing = id == probe_;
    if (!perform && !probing) {
        for (uint8_t i = 0; i < n.cache_used; ++i) {
            const CacheEntry& e = n.cache[i];
            if (e.known_w == kw && e.known_h == kh && e.parent_w == pw && e.parent_h == ph &&
                e.avail_w == aw && e.avail_h == ah) {
                return {e.size, e.baseline};
            }
        }
    }
    Sized result;
    if (n.measurer) {
        result = compute_leaf(id, known_w, known_h, parent_w, parent_h, avail_w, avail_h);
    } else if (perform && known_w && known_h && n.memo_valid &&
               n.memo_size == Size{*known_w, *known_h} && replay(id, parent_w)) {
        // A final pass at the size of the last computation places the children as it did.
        result = {n.memo_size, n.memo_baseline};
    } else {
        result = compute_flex(id, known_w, known_h, parent_w, parent_h, avail_w, avail_h, perform);
    }
    Node& after = nodes_[id];
    if (perform) {
        after.size = result.size;
        after.baseline = result.baseline;
    }
    if (probing) return result;
    CacheEntry& e = after.cache[after.cache_next];
    e = {kw, kh, pw, ph, aw, ah, result.size, result.baseline};
    after.cache_next = after.cache_next + 1 == kCacheSlots ? 0 : after.cache_next + 1;
    if (after.cache_used < kCacheSlots) ++after.cache_used;
    return result;
}

LayoutEngine::Sized LayoutEngine::place_leaf(Node& n, float w, float h, const Edges& pad,
                                             const Edges& bor, float pb_w, float pb_h) {
    const Size inner{std::max(0.0f, w - pb_w), std::max(0.0f, h - pb_h)};
    // What was measured at this width still spills out of the final box.
    const bool same = n.content_width == inner.width;
    n.content = {same ? std::max(w, n.content.width) : w, same ? std::max(h, n.content.height) : h};
    const auto base = n.measurer->baseline(inner);
    return {{w, h}, base ? pad.top + bor.top + *base : h};
}

LayoutEngine::Sized LayoutEngine::compute_leaf(LayoutId id, std::optional<float> known_w,
                                               std::optional<float> known_h,
                                               std::optional<float> parent_w,
                                               std::optional<float> parent_h,
                                               AvailableSpace avail_w, AvailableSpace avail_h) {
    Node& n = nodes_[id];
    const LayoutStyle& s = n.style;
    const Edges pad = padding_of(s, parent_w);
    const Edges& bor = s.border_widths;
    const float pb_w = pad.left + pad.right + bor.left + bor.right;
    const float pb_h = pad.top + pad.bottom + bor.top + bor.bottom;
    if (known_w && known_h) return place_leaf(n, *known_w, *known_h, pad, bor, pb_w, pb_h);
    const auto min_w = resolve(s.min_width, parent_w), max_w = resolve(s.max_width, parent_w);
    const auto min_h = resolve(s.min_height, parent_h), max_h = resolve(s.max_height, parent_h);

    const bool probe_w = id == probe_ && probe_width_, probe_h = id == probe_ && !probe_width_;
    std::optional<float> w = known_w, h = known_h;
    if (!w && !probe_w) w = resolve(s.width, parent_w);
    if (!h && !probe_h) h = resolve(s.height, parent_h);
    if (w && !known_w) w = clamp_to(*w, min_w, max_w);
    if (h && !known_h) h = clamp_to(*h, min_h, max_h);

    if (w && h) return place_leaf(n, *w, *h, pad, bor, pb_w, pb_h);
    std::optional<float> inner_kw, inner_kh;
    if (w) inner_kw = std::max(0.0f, *w - pb_w);
    if (h) inner_kh = std::max(0.0f, *h - pb_h);
    AvailableSpace aw = inner_kw ? AvailableSpace::definite(*inner_kw) : shrink_by(avail_w, pb_w);
    if (max_w && aw.is_definite()) aw.value = std::min(aw.value, std::max(0.0f, *max_w - pb_w));
    const AvailableSpace ah =
        inner_kh ? AvailableSpace::definite(*inner_kh) : shrink_by(avail_h, pb_h);
    const Size measured = n.measurer->measure(inner_kw, inner_kh, aw, ah);
    if (!w) w = clamp_to(measured.width + pb_w, min_w, max_w);
    if (!h) h = clamp_to(measured.height + pb_h, min_h, max_h);
    n.content = {std::max(*w, measured.width + pb_w), std::max(*h, measured.height + pb_h)};
    n.content_width = inner_kw.value_or(-1.0f);
    const Size inner{std::max(0.0f, *w - pb_w), std::max(0.0f, *h - pb_h)};
    const auto base = n.measurer->baseline(inner);
    return {{*w, *h}, base ? pad.top + bor.top + *base : *h};
}

bool LayoutEngine::replay(LayoutId id, std::optional<float> parent_w) {
    const Node& n = nodes_[id];
    const auto fits = [&](float memo_known, float now) {
        return memo_known == now || (memo_known == kNone && !n.children_percent);
    };
    const float w = n.memo_size.width, h = n.memo_size.height;
    if (!fits(n.memo_known_w, w) || !fits(n.memo_known_h, h)) return false;
    const LayoutStyle& s = n.style;
    const Edges pad = padding_of(s, parent_w);
    const Edges& bor = s.border_widths;
    const float pb_w = pad.left + pad.right + bor.left + bor.right;
    const float pb_h = pad.top + pad.bottom + bor.top + bor.bottom;
    const Size size{w, h};
    const std::optional<float> inner_w = std::max(0.0f, w - pb_w);
    const std::optional<float> inner_h = std::max(0.0f, h - pb_h);
    for (uint32_t c = 0; c < n.child_count; ++c) {
        const LayoutId child = children_[n.first_child + c];
        if (nodes_[child].style.position == Position::Absolute) {
            layout_absolute(child, size, bor, pad);
        } else {
            const Size placed = nodes_[child].placed;
            compute_node(child, placed.width, placed.height, inner_w, inner_h,
                         AvailableSpace::definite(placed.width),
                         AvailableSpace::definite(placed.height), true);
        }
    }
    return true;
}

LayoutEngine::Sized LayoutEngine::compute_flex(LayoutId id, std::optional<float> known_w,
                                               std::optional<float> known_h,
                                               std::optional<float> parent_w,
                                               std::optional<float> parent_h,
                                               AvailableSpace avail_w, AvailableSpace avail_h,
                                               bool perform) {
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
    if (w && !known_w) w = std::max(clamp_to(*w, min_w, max_w), pb_w);
    if (h && !known_h) h = std::max(clamp_to(*h, min_h, max_h), pb_h);
    if (n.child_count == 0) {
        // An empty box: its padding and borders within its limits.
        const auto empty = [](float pb, std::optional<float> lo, std::optional<float> hi) {
            return std::max(0.0f, clamp_to(0.0f + pb, lo, hi) - pb) + pb;
        };
        const float width = w ? *w : empty(pb_w, min_w, max_w);
        const float height = h ? *h : empty(pb_h, min_h, max_h);
        return {{width, height}, height};
    }
    if (perform && w && h && !(known_w && known_h) && n.memo_valid && n.memo_size == Size{*w, *h} &&
        replay(id, parent_w)) {
        return {{*w, *h}, n.memo_baseline};
    }
    std::optional<float> inner_w, inner_h;
    if (w) inner_w = std::max(0.0f, *w - pb_w);
    if (h) inner_h = std::max(0.0f, *h - pb_h);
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

    const std::optional<float> inner_main = row ? inner_w : inner_h;
    const std::optional<float> inner_cross = row ? inner_h : inner_w;
    const AvailableSpace avail_cross = row ? cavail_h : cavail_w;
    const float gap = resolve_or_zero(row ? s.gap_x : s.gap_y, inner_main);
    const auto main_of = [row](Size z) { return row ? z.width : z.height; };
    const auto cross_of = [row](Size z) { return row ? z.height : z.width; };
    // Sizes along the axes turned back into width/height arguments.
    const auto as_w = [row](std::optional<float> main, std::optional<float> cross) {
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
        it.min_auto = !mmin && !hidden;
        it.min_main = std::max(mmin.value_or(0), cpb_main);
        it.max_main = mmax.value_or(INFINITY);
        if (it.cross_style) it.cross_style = clamp_to(*it.cross_style, cmin, cmax);

        std::optional<float> known_cross = it.cross_style;
        if (!known_cross && it.align == Align::Stretch && inner_cross) {
            known_cross = clamp_to(std::max(0.0f, *inner_cross - cm), cmin, cmax);
        }
        std::optional<float> basis = resolve(cs.basis, inner_main);
        it.basis_measured = false;
        it.basis_baseline = NAN;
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
        }
        it.known_cross = known_cross;
        it.basis = std::max(*basis, cpb_main);
        it.hypothetical = clamp_to(it.basis, it.min_main, it.max_main);
    }
    const size_t item_count = items_.size() - base;
    const auto item = [&](size_t i) -> Item& { return items_[base + i]; };
    const auto outer_main = [](const Item& it, float v) { return v + it.margin_main; };
    const auto cross_margins = [](const Item& it) { return it.margin_cross; };
    // The smallest main size an item's content allows (for a min size left automatic).
    const auto content_min = [&](size_t i) {
        Item& it = item(i);
        if (!it.min_auto) return;
        it.min_auto = false;
        const Item& copy = it;
        const float cm = cross_margins(copy);
        const AvailableSpace ac = inner_cross
                                      ? AvailableSpace::definite(std::max(0.0f, *inner_cross - cm))
                                      : shrink_by(avail_cross, cm);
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
        if (const auto specified = resolve(row ? cs.width : cs.height, inner_main)) {
            content = std::min(content, *specified);
        }
        again.min_main = std::max(again.min_main, std::min(content, again.max_main));
    };

    // 2. The container's main size.
    const float gaps = item_count > 1 ? gap * static_cast<float>(item_count - 1) : 0;
    float sum_hyp = 0;
    for (size_t i = 0; i < item_count; ++i) sum_hyp += outer_main(item(i), item(i).hypothetical);
    float main_size;
    if (inner_main) {
        main_size = *inner_main;
    } else {
        main_size = sum_hyp + gaps;
        const auto lo = row ? min_w : min_h;
        const auto hi = row ? max_w : max_h;
        const float pb_main = row ? pb_w : pb_h;
        main_size = std::max(0.0f, clamp_to(main_size + pb_main, lo, hi) - pb_main);
    }

    // 3. Flexible lengths.
    const float free = main_size - sum_hyp - gaps;
    const bool growing = free > 0;
    for (size_t i = 0; i < item_count; ++i) {
        Item& it = item(i);
        it.target_main = it.hypothetical;
        const float factor = growing ? it.grow() : it.shrink();
        it.frozen = factor == 0 || free == 0 || (growing && it.basis > it.hypothetical) ||
                    (!growing && it.basis < it.hypothetical);
    }
    if (free != 0) {
        for (size_t i = 0; i < item_count; ++i) {
            // Content minimums matter when items shrink, or grow from a base that never looked
            // at their content.
            if (!item(i).frozen && (!growing || !item(i).basis_measured)) content_min(i);
        }
        for (size_t round = 0; round <= item_count; ++round) {
            float used = gaps, grow_sum = 0, shrink_sum = 0;
            bool any = false;
            for (size_t i = 0; i < item_count; ++i) {
                const Item& it = item(i);
                if (it.frozen) {
                    used += outer_main(it, it.target_main);
                } else {
                    any = true;
                    used += outer_main(it, it.basis);
                    grow_sum += it.grow();
                    shrink_sum += it.shrink() * it.basis;
                }
            }
            if (!any) break;
            float remaining = main_size - used;
            if (growing && grow_sum < 1) remaining *= grow_sum;
            float violation = 0;
            for (size_t i = 0; i < item_count; ++i) {
                Item& it = item(i);
                if (it.frozen) continue;
                float target = it.basis;
                if (growing && grow_sum > 0) {
                    target += remaining * it.grow() / grow_sum;
                } else if (!growing && shrink_sum > 0) {
                    target += remaining * it.shrink() * it.basis / shrink_sum;
                }
                const float clamped = clamp_to(target, it.min_main, it.max_main);
                it.violation = clamped - target;
                violation += it.violation;
                it.target_main = clamped;
            }
            for (size_t i = 0; i < item_count; ++i) {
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
            const Sized z = compute_node(it.id, as_w(it.target_main, std::nullopt),
                                         as_h(it.target_main, std::nullopt), inner_w, inner_h,
                                         row ? am : ac, row ? ac : am, false);
            cross =
                std::clamp(cross_of(z.size), it.min_cross, std::max(it.min_cross, it.max_cross));
            baseline = z.baseline;
        }
        it.target_cross = cross;
        it.baseline = baseline;
    }
    float max_above = 0, max_below = 0, line_cross = 0;
    bool any_baseline = false;
    for (size_t i = 0; i < item_count; ++i) {
        const Item& it = item(i);
        const float outer = it.target_cross + cross_margins(it);
        line_cross = std::max(line_cross, outer);
        if (row && it.align == Align::Baseline) {
            const float b =
                it.margin_cross_start + (std::isnan(it.baseline) ? it.target_cross : it.baseline);
            max_above = std::max(max_above, b);
            max_below = std::max(max_below, outer - b);
            any_baseline = true;
        }
    }
    if (any_baseline) line_cross = std::max(line_cross, max_above + max_below);
    float cross_size;
    if (inner_cross) {
        cross_size = *inner_cross;
    } else {
        const auto lo = row ? min_h : min_w;
        const auto hi = row ? max_h : max_w;
        const float pb_cross = row ? pb_h : pb_w;
        cross_size = std::max(0.0f, clamp_to(line_cross + pb_cross, lo, hi) - pb_cross);
    }
    for (size_t i = 0; i < item_count; ++i) {
        Item& it = item(i);
        if (!it.known_cross && it.align == Align::Stretch && !it.cross_style) {
            const float cm = cross_margins(it);
            it.target_cross = std::clamp(std::max(0.0f, cross_size - cm), it.min_cross,
                                         std::max(it.min_cross, it.max_cross));
        }
    }

    const float width = w ? *w : (row ? main_size : cross_size) + pb_w;
    const float height = h ? *h : (row ? cross_size : main_size) + pb_h;
    float own_baseline = height;

    // 5. Positions (and the children's own layout) when this is the final pass.
    bool first_baseline_known = false;
    const float main_start = row ? pad.left + bor.left : pad.top + bor.top;
    const float cross_start = row ? pad.top + bor.top : pad.left + bor.left;
    {
        float used = gaps;
        for (size_t i = 0; i < item_count; ++i) used += outer_main(item(i), item(i).target_main);
        const float remaining = main_size - used;
        float pos = main_start, between = gap;
        switch (s.justify) {
            case Justify::Start:
                break;
            case Justify::Center:
                pos += remaining / 2;
                break;
            case Justify::End:
                pos += remaining;
                break;
            case Justify::SpaceBetween:
                if (remaining > 0 && item_count > 1) {
                    between += remaining / static_cast<float>(item_count - 1);
                }
                break;
        }
        for (size_t i = 0; i < item_count; ++i) {
            const Item& it = item(i);
            float baseline = it.baseline;
            if (perform) {
                const float cw = row ? it.target_main : it.target_cross;
                const float ch = row ? it.target_cross : it.target_main;
                baseline =
                    compute_node(it.id, cw, ch, inner_w, inner_h, AvailableSpace::definite(cw),
                                 AvailableSpace::definite(ch), true)
                        .baseline;
            }
            const float m_main = it.margin_main_start;
            const float m_cross = it.margin_cross_start;
            const float free_cross = cross_size - it.target_cross - cross_margins(it);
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
                    cross_off = max_above - it.margin_cross_start -
                                (std::isnan(baseline) ? it.target_cross : baseline);
                    break;
            }
            const float main_pos = pos + m_main;
            const float cross_pos = cross_start + m_cross + cross_off;
            if (i == 0) {
                first_baseline_known = !std::isnan(baseline);
                const float b =
                    std::isnan(baseline) ? (row ? it.target_cross : it.target_main) : baseline;
                own_baseline = row ? cross_pos + b : main_pos + b;
            }
            {
                Node& cn = nodes_[it.id];
                const LayoutStyle& cs = cn.style;
                Point offset = row ? Point{main_pos, cross_pos} : Point{cross_pos, main_pos};
                if (const auto l = resolve(cs.inset.left, inner_w)) {
                    offset.x += *l;
                } else if (const auto r = resolve(cs.inset.right, inner_w)) {
                    offset.x -= *r;
                }
                if (const auto t = resolve(cs.inset.top, inner_h)) {
                    offset.y += *t;
                } else if (const auto b = resolve(cs.inset.bottom, inner_h)) {
                    offset.y -= *b;
                }
                cn.offset = offset;
                cn.placed = row ? Size{it.target_main, it.target_cross}
                                : Size{it.target_cross, it.target_main};
            }
            pos += outer_main(it, it.target_main) + between;
        }
    }
    items_.resize(base);
    {
        Node& self = nodes_[id];
        // Reusable when its own baseline is known: a final pass would hand it to the parent.
        self.memo_valid = id != probe_ && avail_w.kind != AvailableSpace::Kind::MinContent &&
                          avail_h.kind != AvailableSpace::Kind::MinContent &&
                          (item_count == 0 || first_baseline_known);
        self.memo_known_w = key(known_w);
        self.memo_known_h = key(known_h);
        self.memo_size = {width, height};
        self.memo_baseline = own_baseline;
    }

    if (perform) {
        for (uint32_t c = 0; c < count; ++c) {
            const LayoutId child = children_[first + c];
            if (nodes_[child].style.position == Position::Absolute) {
                layout_absolute(child, {width, height}, bor, pad);
            }
        }
    }
    return {{width, height}, own_baseline};
}

void LayoutEngine::layout_absolute(LayoutId child, Size container, Edges bor, Edges pad) {
    const LayoutStyle& cs = nodes_[child].style;
    const float pw = std::max(0.0f, container.width - bor.left - bor.right);
    const float ph = std::max(0.0f, container.height - bor.top - bor.bottom);
    const Edges m = margin_of(cs, pw);
    const auto l = resolve(cs.inset.left, pw), r = resolve(cs.inset.right, pw);
    const auto t = resolve(cs.inset.top, ph), b = resolve(cs.inset.bottom, ph);
    std::optional<float> w = resolve(cs.width, pw), h = resolve(cs.height, ph);
    if (!w && l && r) w = std::max(0.0f, pw - *l - *r - m.left - m.right);
    if (!h && t && b) h = std::max(0.0f, ph - *t - *b - m.top - m.bottom);
    if (w) w = clamp_to(*w, resolve(cs.min_width, pw), resolve(cs.max_width, pw));
    if (h) h = clamp_to(*h, resolve(cs.min_height, ph), resolve(cs.max_height, ph));
    if (!w || !h) {
        const float room_w = pw - l.value_or(0) - r.value_or(0) - m.left - m.right;
        const float room_h = ph - t.value_or(0) - b.value_or(0) - m.top - m.bottom;
        const Sized z =
            compute_node(child, w, h, pw, ph, AvailableSpace::definite(std::max(0.0f, room_w)),
                         AvailableSpace::definite(std::max(0.0f, room_h)), false);
        if (!w) w = z.size.width;
        if (!h) h = z.size.height;
    }
    compute_node(child, w, h, pw, ph, AvailableSpace::definite(*w), AvailableSpace::definite(*h),
                 true);
    Point offset;
    if (l) {
        offset.x = bor.left + *l + m.left;
    } else if (r) {
        offset.x = container.width - bor.right - *r - *w - m.right;
    } else {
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
