// The layout tree: its nodes, their styles, and where a computation starts and what it answers.
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

#include "ui/layout_detail.h"

namespace ui {

using namespace layout_detail;

// The storage of the last engine, so that each frame's tree reuses the memory of the one before.
LayoutEngine::Spare& LayoutEngine::spare() {
    thread_local Spare s;
    return s;
}

LayoutEngine::LayoutEngine() {
    Spare& spare = LayoutEngine::spare();
    nodes_ = std::move(spare.nodes);
    rare_ = std::move(spare.rare);
    children_ = std::move(spare.children);
    items_ = std::move(spare.items);
    lines_ = std::move(spare.lines);
    nodes_.clear();
    rare_.clear();
    children_.clear();
    items_.clear();
    lines_.clear();
}

LayoutEngine::~LayoutEngine() { release(); }

void LayoutEngine::release() {
    Spare& spare = LayoutEngine::spare();
    if (nodes_.capacity() > spare.nodes.capacity()) {
        spare.nodes = std::move(nodes_);
        spare.rare = std::move(rare_);
        spare.children = std::move(children_);
        spare.items = std::move(items_);
        spare.lines = std::move(lines_);
    }
    // Moved-from or not, nothing of this engine's tree is kept.
    nodes_ = {};
    rare_ = {};
    children_ = {};
    items_ = {};
    lines_ = {};
}

void LayoutEngine::clear() {
    nodes_.clear();
    rare_.clear();
    children_.clear();
    items_.clear();
    lines_.clear();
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
      border_widths(s.border_widths),
      grow(s.grow),
      shrink(s.shrink),
      direction(s.direction),
      wrap(s.wrap == FlexWrap::Wrap),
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
    uint32_t first = id, count = 1, deepest = 0;
    for (LayoutId c : children) {
        Node& child = nodes_[c];
        deepest = std::max(deepest, child.stacked);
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
    n.stacked = children.empty() ? 0 : static_cast<uint32_t>(children.size()) + deepest;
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
    const bool inset = style.inset != EdgeLengths{};
    if (padding_pct | margin_pct | inset) {
        n.style.rare = static_cast<uint32_t>(rare_.size());
        rare_.push_back({style.padding, style.margin, style.inset});
    }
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
    Node& n = nodes_[id];
    n.measurer = &measurer;
    new (&n.leaf) Leaf{};
    return id;
}

Edges LayoutEngine::resolve_edges(const EdgeLengths& e, std::optional<float> parent_w) const {
    // Percentages of padding and margin on every side refer to the parent's width.
    return {resolve_or_zero(e.top, parent_w), resolve_or_zero(e.right, parent_w),
            resolve_or_zero(e.bottom, parent_w), resolve_or_zero(e.left, parent_w)};
}

void LayoutEngine::reserve_items(LayoutId root) {
    // The items on the stack belong to containers on one path down the tree: with room for the
    // most any path holds, references to them stay valid. Each line holds an item, but a
    // container whose children are all absolute has an empty one: no more lines than children.
    const size_t most = nodes_[root].stacked;
    if (items_.capacity() < most) items_.reserve(most);
    if (lines_.capacity() < most) lines_.reserve(most);
}

void LayoutEngine::compute(LayoutId root, Size available) {
    if (root >= nodes_.size()) return;
    reserve_items(root);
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
    reserve_items(root);
    width = std::max(0.0f, width);
    const LayoutStyle& s = nodes_[root].style;
    const Edges m = margin_of(s, width);
    const float inner = std::max(0.0f, width - m.left - m.right);
    compute_node(root, inner, std::nullopt, width, std::nullopt, AvailableSpace::definite(inner),
                 AvailableSpace::max_content(), true);
    nodes_[root].offset = {m.left, m.top};
    place(root);
}

Bounds LayoutEngine::bounds(LayoutId id) const {
    if (id >= nodes_.size()) return {};
    return {nodes_[id].absolute, nodes_[id].size};
}

float LayoutEngine::baseline(LayoutId id) const {
    if (id >= nodes_.size()) return 0;
    return nodes_[id].baseline;
}

}  // namespace ui
