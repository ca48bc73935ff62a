#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {

using LayoutId = uint32_t;

// The room offered along one axis: a definite number of pixels, or "as small/large as the
// content can be".
struct AvailableSpace {
    enum class Kind : uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0;

    static AvailableSpace definite(float v) { return {Kind::Definite, v}; }
    static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const AvailableSpace&) const = default;
};

// A leaf that sizes itself (text, custom elements). Known sizes are border-box sizes the parent
// has already decided.
class Measurer {
public:
    virtual ~Measurer() = default;
    virtual Size measure(std::optional<float> known_width, std::optional<float> known_height,
                         AvailableSpace width, AvailableSpace height) = 0;
    // Distance from the top to the first baseline for a box of this size; none: the bottom.
    virtual std::optional<float> baseline(Size) { return std::nullopt; }
    // Measured with one size unknown, the leaf keeps its other size when offered any room, or
    // given a known size, between what it took and the room it was first offered (wrapped text
    // does; a picture that keeps its aspect doesn't).
    virtual bool keeps_its_size() const { return false; }
};

// The part of a style that layout reads, kept beside the node for locality. Paddings and margins
// are kept in pixels; the lengths of those with a percentage, and insets, which few nodes have,
// are kept apart.
struct LayoutStyle {
    static constexpr uint32_t kNoRare = UINT32_MAX;
    Length width, height, min_width, min_height, max_width, max_height, basis, gap_x, gap_y;
    Edges border_widths;
    // Padding and margin in pixels when no side is a percentage (the usual case).
    Edges padding_px, margin_px;
    float grow = 0, shrink = 1;
    FlexDirection direction = FlexDirection::Column;
    bool wrap = false;
    Justify justify = Justify::Start;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Position position = Position::Relative;
    Overflow overflow_x = Overflow::Visible, overflow_y = Overflow::Visible;
    bool padding_fixed = false, margin_fixed = false;
    // The node's entry among the engine's rare lengths, when it has one.
    uint32_t rare = kNoRare;

    explicit LayoutStyle(const Style& s);
};

// Our flexbox: rows and columns, on one line or wrapping onto more, with grow/shrink/basis,
// justify/align, gap, padding/margin, min/max, absolute insets and percentages. The tree is rebuilt
// every frame.
class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    void clear();
    // Hands the storage to the next engine once this one's boxes are no longer read; the engine
    // is empty after.
    void release();
    // Children must already be nodes; they keep their order.
    LayoutId add_node(const Style& style, std::span<const LayoutId> children);
    LayoutId add_leaf(const Style& style, Measurer& measurer);

    void set_rem_size(float rem) { rem_ = rem; }
    // Final passes replay a container's last computation where it holds (on unless turned off,
    // which shows what replaying must come to).
    void set_replays(bool on) { replays_ = on; }
    // Lays out the tree under `root` in a viewport of `available` pixels.
    void compute(LayoutId root, Size available);
    // Lays out `root` on its own, `width` wide and as tall as its content (a list's item), at the
    // window's origin. Nodes may be added after a compute and laid out this way.
    void compute_item(LayoutId root, float width);

    // Border box in the coordinates of the root's parent (the window).
    Bounds bounds(LayoutId id) const;
    float baseline(LayoutId id) const;
    // The right and bottom edges, in window coordinates, of what lies inside `id`: its children's
    // boxes, text wider than its box, and what spills out of children that don't clip.
    Point content_extent(LayoutId id) const;
    size_t node_count() const { return nodes_.size(); }

private:
    static constexpr uint8_t kCacheSlots = 3;
    struct CacheEntry {
        float known_w, known_h, parent_w, parent_h;  // -1: not known
        float avail_w, avail_h;                      // -2: max-content, -3: min-content
        Size size;
        float baseline;
    };
    // An entry's flags, kept apart so that the entries pack.
    static constexpr uint8_t kWantBaseline = 1;  // asked while a line needed its items' baselines
    static constexpr uint8_t kSettled = 2;
    // The last computation of a container, whose placements its children hold. A final pass at its
    // size replays it when the computation would have gone the same way with that size known.
    struct Memo {
        bool valid = false;
        float parent_w = -1, parent_h = -1;  // for a node that uses percentages
        Size size;
        // The first item and where its baseline sits (its baseline, or `first_fallback` without
        // one, plus `first_pos`): the node's own baseline, from the item's final baseline.
        LayoutId first_item = UINT32_MAX;
        float first_pos = 0, first_fallback = 0;
    };
    // The last measurement of a leaf, by its inputs.
    struct Measured {
        float known_w = -4, known_h = -4, avail_w = -4, avail_h = -4;  // -4: none yet
        Size size;
    };
    struct Leaf {
        Measured measured;
        Size content;  // its content at its final size, which may be larger than its box
    };
    // Lengths few nodes set.
    struct Rare {
        EdgeLengths padding, margin, inset;
    };
    struct Node {
        explicit Node(const Style& s) : style(s), memo() {}
        LayoutStyle style;
        Measurer* measurer = nullptr;
        uint32_t first_child = 0, child_count = 0;
        // The node's parent, and its subtree as a range of ids: when the subtree is exactly the
        // ids from `subtree_first` to the node, its boxes are placed in one sweep.
        uint32_t parent = UINT32_MAX, subtree_first = 0;
        // The most items its computation and its descendants' hold on the item stack at once.
        uint32_t stacked = 0;
        Point offset;  // relative to the parent's border box
        Size size;
        float baseline = 0;
        Point absolute;
        // A container keeps its memo, a leaf its measurement (add_leaf makes it one).
        union {
            Memo memo;
            Leaf leaf;
        };
        Size placed;  // the size the parent's last computation gave this node
        CacheEntry cache[kCacheSlots];
        uint8_t cache_flags[kCacheSlots] = {};
        uint8_t cache_used = 0, cache_next = 0;
        bool subtree_contiguous = true;
        bool uses_percent = false;      // its own sizes depend on the parent's size
        bool children_percent = false;  // some child's do
        // Nothing in its subtree has a percentage or a maximum size: laid out at the size its
        // content asked for, it comes out as it was measured.
        bool content_sized = false;
    };
    struct Sized {
        Size size;
        float baseline;
        // The same answer would come with the sizes found here given as known, or with less room
        // offered along an axis as long as that room still holds them; and the same size along
        // the main axis with a larger cross size known, up to the room first offered.
        bool settled = true;
    };
    struct Item {
        Item() {}  // every field is set before it is read: no zeroing
        LayoutId id;
        // Margins along the main and cross axes: both sides, and the side the axis starts at.
        float margin_main, margin_cross, margin_main_start, margin_cross_start;
        float basis, hypothetical, min_main, max_main, min_cross, max_cross;
        float target_main, target_cross, violation, baseline, basis_baseline, basis_cross;
        float grow_factor, shrink_factor;
        std::optional<float> cross_style, known_cross;
        Align align;
        bool frozen, min_auto, basis_measured;
        // Its measurements were settled, and the widest cross size they found.
        bool settled;
        float widest;
        float grow() const { return grow_factor; }
        float shrink() const { return shrink_factor; }
    };
    // Items [begin, end) of a container on the item stack that share a line: its cross size,
    // where it starts across, and how far its baseline-aligned items reach above the baseline.
    struct Line {
        uint32_t begin, end;
        float cross, pos, above;
    };

    Sized compute_node(LayoutId id, std::optional<float> known_w, std::optional<float> known_h,
                       std::optional<float> parent_w, std::optional<float> parent_h,
                       AvailableSpace avail_w, AvailableSpace avail_h, bool perform);
    Sized compute_flex(LayoutId id, std::optional<float> known_w, std::optional<float> known_h,
                       std::optional<float> parent_w, std::optional<float> parent_h,
                       AvailableSpace avail_w, AvailableSpace avail_h, bool perform);
    // Places the children as the node's last computation did, when that holds for a final pass
    // at this size; false when it doesn't.
    bool replay(LayoutId id, Size size, std::optional<float> parent_w,
                std::optional<float> parent_h, float& baseline);
    Size measure_leaf(Node& n, std::optional<float> known_w, std::optional<float> known_h,
                      AvailableSpace avail_w, AvailableSpace avail_h);
    // A leaf given its size: no measuring.
    Sized place_leaf(Node& n, float w, float h, const Edges& pad, const Edges& bor, float pb_w,
                     float pb_h, bool perform);
    Sized compute_leaf(LayoutId id, std::optional<float> known_w, std::optional<float> known_h,
                       std::optional<float> parent_w, std::optional<float> parent_h,
                       AvailableSpace avail_w, AvailableSpace avail_h, bool perform);
    void reserve_items(LayoutId root);
    void layout_absolute(LayoutId child, Size container, Edges border, Edges padding);
    void place_absolute(LayoutId id, Point parent);
    void place(LayoutId root);
    // Tests in the order lengths are most often found, cheaper than a jump table.
    std::optional<float> resolve(Length l, std::optional<float> parent) const {
        if (l.kind == Length::Kind::Auto) return std::nullopt;
        if (l.kind == Length::Kind::Px) return l.value;
        if (l.kind == Length::Kind::Rem) return l.value * rem_;
        if (l.kind == Length::Kind::Percent && parent) return *parent * l.value / 100.0f;
        return std::nullopt;
    }
    float resolve_or_zero(Length l, std::optional<float> parent) const {
        return resolve(l, parent).value_or(0.0f);
    }
    Edges resolve_edges(const EdgeLengths& e, std::optional<float> parent_w) const;
    Edges fixed_edges(const EdgeLengths& e) const;  // none a percentage
    Edges padding_of(const LayoutStyle& s, std::optional<float> parent_w) const {
        return s.padding_fixed ? s.padding_px : resolve_edges(rare_[s.rare].padding, parent_w);
    }
    Edges margin_of(const LayoutStyle& s, std::optional<float> parent_w) const {
        return s.margin_fixed ? s.margin_px : resolve_edges(rare_[s.rare].margin, parent_w);
    }
    const EdgeLengths& inset_of(const LayoutStyle& s) const {
        static constexpr EdgeLengths kAutoInset{};
        return s.rare == LayoutStyle::kNoRare ? kAutoInset : rare_[s.rare].inset;
    }

    struct Spare {
        std::vector<Node> nodes;
        std::vector<Rare> rare;
        std::vector<LayoutId> children;
        std::vector<Item> items;
        std::vector<Line> lines;
    };
    static Spare& spare();

    std::vector<Node> nodes_;
    std::vector<Rare> rare_;
    std::vector<LayoutId> children_;
    std::vector<Item> items_;  // scratch shared by every container, used as a stack
    std::vector<Line> lines_;  // the same, for their lines
    float rem_ = 16;
    // While an item's content minimum is measured, its own size on that axis is ignored.
    LayoutId probe_ = UINT32_MAX;
    bool probe_width_ = false;
    bool want_baseline_ = false;  // a size-only pass must still find the first baseline
    bool replays_ = true;
};

}  // namespace ui
