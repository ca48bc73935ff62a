// A layout's boxes are a function of the tree and the size it is laid out at: an engine that
// laid the same tree out before, at other sizes or as an item, gives what a fresh one gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ui/layout.h"

namespace {

using ui::AvailableSpace;
using ui::Length;

// Words of text wrapped at the width offered; the first baseline 10 px down.
class Words final : public ui::Measurer {
public:
    explicit Words(std::vector<float> widths) : widths_(std::move(widths)) {}
    ui::Size measure(std::optional<float> known_w, std::optional<float> known_h, AvailableSpace w,
                     AvailableSpace) override {
        // The wrapping width is a known width first, then a definite offer, then 0 for
        // min-content, which puts each word on its own line; otherwise it stays infinite and all
        // words share one line.
        float wrap = INFINITY;
        if (known_w) {
            wrap = *known_w;
        } else if (w.kind == AvailableSpace::Kind::Definite) {
            wrap = w.value;
        } else if (w.kind == AvailableSpace::Kind::MinContent) {
            wrap = 0;
        }
        float line = 0, widest = 0;
        int lines = widths_.empty() ? 0 : 1;
        for (float word : widths_) {
            const float next = line == 0 ? word : line + 4 + word;
            // Greedy breaking with 4 px between words: 20 and 30 at width 50 need 54, so they take
            // two lines, 30 wide and 26 high. The line > 0 test lets a word wider than the limit
            // stay on its line instead of leaving an empty one before it.
            if (line > 0 && next > wrap) {
                ++lines;
                line = word;
            } else {
                line = next;
            }
            widest = std::max(widest, line);
        }
        return {known_w.value_or(widest), known_h.value_or(13.0f * static_cast<float>(lines))};
    }
    std::optional<float> baseline(ui::Size) override {
        if (widths_.empty()) return std::nullopt;
        return 10.0f;
    }
    bool keeps_its_size() const override { return true; }

private:
    std::vector<float> widths_;
};

// A picture that keeps its aspect: half as high as it is wide, and taller when made wider.
class Picture final : public ui::Measurer {
public:
    ui::Size measure(std::optional<float> known_w, std::optional<float> known_h, AvailableSpace w,
                     AvailableSpace) override {
        // A known width decides the height; the aspect gives way only when both sides are known.
        // With neither known the width is at most 60: an offer of 40 gives 40 × 20.
        if (known_w) return {*known_w, known_h.value_or(*known_w / 2)};
        if (known_h) return {*known_h * 2, *known_h};
        const float width = w.is_definite() ? std::min(w.value, 60.0f) : 60.0f;
        return {width, width / 2};
    }
};

// A random tree, built the same way into any engine from its seed.
class Tree {
public:
    explicit Tree(uint32_t seed) : seed_(seed) {}

    // Starts over from the seed, so each build into an empty engine makes the same nodes with the
    // same ids. It also destroys the measurers of the previous build, which the earlier engine was
    // given by reference: finish with one engine before building the next.
    ui::LayoutId build(ui::LayoutEngine& engine) {
        random_.seed(seed_);
        measurers_.clear();
        ids_.clear();
        firsts_.clear();
        const ui::LayoutId root = node(engine, 0);
        return root;
    }
    // Every node, and where its subtree starts: children are added before their parent.
    const std::vector<ui::LayoutId>& ids() const { return ids_; }
    // As ids are handed out in order, a subtree is the unbroken run from this id to the node's
    // own.
    ui::LayoutId first_of(size_t index) const { return firsts_[index]; }

private:
    // Uses the raw generator, whose sequence the C++ standard fixes, and no library distribution,
    // whose results may differ between implementations. A seed thus names the same draws
    // everywhere.
    uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    bool chance(uint32_t percent) { return pick(100) < percent; }

    Length length(bool percentages) {
        // Cases 0 to 2 keep the default length: half the draws with percentages, three in five
        // without. The others give 10 to 120 px, 1 to 4 rems, or 25 to 100 percent.
        switch (pick(percentages ? 6 : 5)) {
            case 0:
            case 1:
            case 2:
                return {};
            case 3:
                return ui::px(static_cast<float>(10 + pick(12) * 10));
            case 4:
                return ui::rems(static_cast<float>(1 + pick(4)));
            default:
                return ui::percent(static_cast<float>(25 + pick(4) * 25));
        }
    }
    Length small(bool percentages) {
        if (chance(60)) return {};
        if (percentages && chance(20)) return ui::percent(5);
        return ui::px(static_cast<float>(pick(4) * 3));
    }
    ui::EdgeLengths edges(bool percentages) {
        // Elements in braces are evaluated left to right, so the four draws keep one order under
        // each compiler.
        return {small(percentages), small(percentages), small(percentages), small(percentages)};
    }

    ui::Style style(int depth) {
        ui::Style s;
        // Drawn once per node, so a node without it has no percentage anywhere in its style. Each
        // draw shifts the ones after it: adding or reordering one changes the trees that the seeds
        // stand for.
        const bool pct = chance(30);
        s.direction = chance(50) ? ui::FlexDirection::Row : ui::FlexDirection::Column;
        s.justify = static_cast<ui::Justify>(pick(4));
        s.align_items = static_cast<ui::Align>(pick(5));
        if (chance(20)) s.align_self = static_cast<ui::Align>(pick(5));
        if (chance(30)) s.gap_x = small(pct);
        if (chance(30)) s.gap_y = small(pct);
        if (chance(30)) s.grow = static_cast<float>(pick(3));
        if (chance(20)) s.shrink = static_cast<float>(pick(3));
        if (chance(20)) s.basis = length(pct);
        // The root gets no width or height here, as the size it is laid out at comes from the
        // pass.
        if (depth > 0) {
            s.width = length(pct);
            s.height = length(pct);
        }
        if (chance(15)) s.min_width = length(pct);
        if (chance(15)) s.min_height = length(pct);
        if (chance(15)) s.max_width = length(pct);
        if (chance(15)) s.max_height = length(pct);
        if (chance(40)) s.padding = edges(pct);
        if (chance(30)) s.margin = edges(pct);
        if (chance(15)) s.border_widths = {1, 1, 1, 1};
        if (depth > 0 && chance(8)) {
            s.position = ui::Position::Absolute;
            if (chance(50)) s.inset.left = ui::px(static_cast<float>(pick(20)));
            if (chance(40)) s.inset.right = ui::px(static_cast<float>(pick(20)));
            if (chance(50)) s.inset.top = ui::px(static_cast<float>(pick(20)));
            if (chance(40)) s.inset.bottom = ui::px(static_cast<float>(pick(20)));
        } else if (depth > 0 && chance(10)) {
            s.inset.left = ui::px(static_cast<float>(pick(8)));
            s.inset.top = ui::px(static_cast<float>(pick(8)));
        }
        if (chance(15)) s.overflow_x = ui::Overflow::Hidden;
        if (chance(15)) s.overflow_y = ui::Overflow::Hidden;
        if (chance(25)) s.wrap = ui::FlexWrap::Wrap;
        return s;
    }

    ui::LayoutId node(ui::LayoutEngine& engine, int depth) {
        const ui::Style s = style(depth);
        // Must be read before any child is added: it is the id the first descendant will get, or
        // this node's own when it has no children.
        const auto first = static_cast<ui::LayoutId>(engine.node_count());
        ui::LayoutId id;
        // The root is never a leaf and a node at depth 4 always is, which ends the recursion at
        // five levels.
        if (depth > 0 && (depth >= 4 || chance(35))) {
            if (chance(75)) {
                std::vector<float> widths(pick(12));
                for (float& w : widths) w = static_cast<float>(5 + pick(40));
                // The engine is given a reference, so each measurer lives on the heap, where it
                // stays put while the vector grows.
                measurers_.push_back(std::make_unique<Words>(std::move(widths)));
            } else {
                measurers_.push_back(std::make_unique<Picture>());
            }
            id = engine.add_leaf(s, *measurers_.back());
        } else {
            std::vector<ui::LayoutId> children;
            // Wrapping containers get more items, so that their lines break.
            const uint32_t count = pick(s.wrap == ui::FlexWrap::Wrap ? 9 : 5);
            for (uint32_t i = 0; i < count; ++i) children.push_back(node(engine, depth + 1));
            id = engine.add_node(s, children);
        }
        ids_.push_back(id);
        firsts_.push_back(first);
        return id;
    }

    uint32_t seed_;
    std::mt19937 random_;
    std::vector<std::unique_ptr<ui::Measurer>> measurers_;
    std::vector<ui::LayoutId> ids_, firsts_;
};

// Every box, baseline and content extent from `first` to `last`, as bits.
std::vector<uint32_t> boxes(const ui::LayoutEngine& engine, ui::LayoutId first, ui::LayoutId last) {
    std::vector<uint32_t> out;
    for (ui::LayoutId id = first; id <= last; ++id) {
        const ui::Bounds b = engine.bounds(id);
        const ui::Point far = engine.content_extent(id);
        for (float v : {b.origin.x, b.origin.y, b.size.width, b.size.height, engine.baseline(id),
                        far.x, far.y}) {
            // Comparing bits allows no tolerance, tells -0 from 0, and lets a NaN equal the same
            // NaN, which comparing floats would not.
            out.push_back(std::bit_cast<uint32_t>(v));
        }
    }
    return out;
}

struct Pass {
    bool item;    // laid out as a list's item, `width` wide
    size_t node;  // which node, for an item (an index into the tree's ids)
    ui::Size size;
};

// Lays out the pass's node and answers its boxes.
std::vector<uint32_t> run(ui::LayoutEngine& engine, ui::LayoutId root, const Tree& tree,
                          const Pass& p) {
    if (!p.item) {
        engine.compute(root, p.size);
        // The root is added last, so 0 to root covers the whole tree.
        return boxes(engine, 0, root);
    }
    // Trees differ in size, so the index wraps round: node 5 in a tree of 4 nodes means index 1.
    const size_t index = p.node % tree.ids().size();
    const ui::LayoutId id = tree.ids()[index];
    engine.compute_item(id, p.size.width);
    // Reads only the item's own subtree, since this pass does not lay out the nodes outside it.
    return boxes(engine, tree.first_of(index), id);
}

}  // namespace

TEST(LayoutHistory, BoxesDoNotDependOnEarlierPasses) {
    const ui::Size size{400, 300}, narrow{230, 300}, wide{610, 420};
    struct Order {
        const char* name;
        std::vector<Pass> before;
        Pass last;
    };
    const Order orders[] = {
        {"narrower first", {{false, 0, narrow}}, {false, 0, size}},
        {"wider first", {{false, 0, wide}}, {false, 0, size}},
        {"the same size twice", {{false, 0, size}}, {false, 0, size}},
        {"back to the first size", {{false, 0, size}, {false, 0, narrow}}, {false, 0, size}},
        {"items at other widths", {{true, 3, {150, 0}}, {true, 3, {320, 0}}}, {true, 3, {200, 0}}},
        {"a viewport then an item", {{false, 0, size}}, {true, 5, {260, 0}}},
    };
    int failures = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        Tree tree(seed);
        for (const Order& order : orders) {
            ui::LayoutEngine fresh;
            const std::vector<uint32_t> expected = run(fresh, tree.build(fresh), tree, order.last);
            // Replaying the last computation is only a shortcut to the same boxes.
            ui::LayoutEngine computed;
            // The same tree and pass with replaying off, which tells an error in the shortcut from
            // one caused by earlier passes.
            computed.set_replays(false);
            if (run(computed, tree.build(computed), tree, order.last) != expected &&
                ++failures <= 10) {
                ADD_FAILURE() << "seed " << seed << ", " << order.name << ", replayed";
            }

            ui::LayoutEngine engine;
            // Built once and kept through all the passes, so whatever the engine remembers from
            // the earlier ones is in play for the last.
            const ui::LayoutId root = tree.build(engine);
            for (const Pass& p : order.before) run(engine, root, tree, p);
            if (run(engine, root, tree, order.last) != expected && ++failures <= 10) {
                ADD_FAILURE() << "seed " << seed << ", " << order.name;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}
