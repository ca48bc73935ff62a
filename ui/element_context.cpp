/*
 * Holds what an element tree shares while its phases run, and collects what they produce: layout
 * nodes, hitboxes, dispatch nodes, mouse listeners and scene primitives. Inherited values such as
 * text style, offset, clip and opacity live on stacks, so an element pushes before visiting its
 * children and pops after. Deferred elements wait in a separate list, which is prepainted in
 * priority order and later painted in that same order. Hover is worked out from the hitboxes, so
 * they must be inserted first.
 */
#include "ui/element_context.h"

#include <algorithm>
#include <utility>

namespace ui {

ElementContext::ElementContext(TextSystem& text_system, ElementStateStore& state, float rem_size,
                               std::optional<Point> mouse_position)
    : text_system_(text_system),
      state_(state),
      rem_size_(rem_size),
      mouse_position_(mouse_position) {
    // The root style is one rem in size and stays at the bottom of the stack, so there is always a
    // style to inherit from.
    TextStyle root;
    root.size = rems(1);
    text_styles_.push_back({root, std::nullopt});
    layout.set_rem_size(rem_size);
}

// Auto has no length of its own and gives 0, so callers that treat it specially must check the
// kind first. A percentage is taken of percent_base: 25 percent of 200 is 50.
float ElementContext::resolve(Length l, float percent_base) const {
    switch (l.kind) {
        case Length::Kind::Auto:
            return 0;
        case Length::Kind::Px:
            return l.value;
        case Length::Kind::Rem:
            return l.value * rem_size_;
        case Length::Kind::Percent:
            return percent_base * l.value / 100;
    }
    return 0;
}

void ElementContext::push_text_style(const TextStyleRefinement& refinement) {
    // Starts from a copy of the inherited style, so fields the refinement leaves alone keep their
    // current values.
    TextStyle next = text_styles_.back().style;
    refinement.apply_to(next);
    text_styles_.push_back({std::move(next), std::nullopt});
}

void ElementContext::push_text_style(const TextStyle& style) {
    text_styles_.push_back({style, std::nullopt});
}

void ElementContext::pop_text_style() {
    // The root entry is kept even when pops outnumber pushes, because font_size and line_height
    // read the top without checking.
    if (text_styles_.size() > 1) text_styles_.pop_back();
}

// A percentage is relative to the rem size, not to the enclosing text style, so nested percentages
// don't compound: with a rem of 16, 150 percent is 24 at any depth.
float ElementContext::font_size() const {
    const TextStyle& s = text_style();
    return s.size.kind == Length::Kind::Percent ? rem_size_ * s.size.value / 100
                                                : resolve(s.size, rem_size_);
}

// The result is cached in the top stack entry, so font metrics are fetched at most once per entry.
// Pushed entries start without a cached value, since their font or size may differ.
float ElementContext::line_height() const {
    const InheritedText& top = text_styles_.back();
    if (top.line_height) return *top.line_height;
    const TextStyle& s = top.style;
    const float size = font_size();
    switch (s.line_height.kind) {
        case Length::Kind::Auto:
            top.line_height = text_system_.metrics(font(), size).line_height;
            break;
        case Length::Kind::Percent:
            top.line_height = size * s.line_height.value / 100;
            break;
        default:
            top.line_height = resolve(s.line_height, size);
            break;
    }
    return *top.line_height;
}

Font ElementContext::font() const {
    const TextStyle& s = text_style();
    return {s.family, s.weight, s.italic};
}

LayoutId ElementContext::request_layout(const Style& style, std::span<const LayoutId> children) {
    return layout.add_node(style, children);
}

LayoutId ElementContext::request_measured_layout(const Style& style, Measurer& measurer) {
    return layout.add_leaf(style, measurer);
}

Bounds ElementContext::layout_bounds(LayoutId id) const {
    Bounds b = layout.bounds(id);
    // Each stack entry is already a running total, so adding the last one is enough.
    if (!offsets_.empty()) b.origin = b.origin + offsets_.back();
    return b;
}

void ElementContext::push_element_offset(Point delta) {
    // Stores the sum with the enclosing offset: pushing (0, -10) inside (5, 0) stores (5, -10).
    offsets_.push_back(element_offset() + delta);
}

void ElementContext::pop_element_offset() {
    if (!offsets_.empty()) offsets_.pop_back();
}

void ElementContext::request_frame_at(Clock::time_point when) {
    // Keeps the earliest time asked for, so a later request can't delay a sooner one.
    if (!next_frame_ || when < *next_frame_) next_frame_ = when;
}

void ElementContext::push_group(const std::string& name, HitboxId hitbox) {
    groups_.emplace_back(name, hitbox);
}

void ElementContext::pop_group() {
    if (!groups_.empty()) groups_.pop_back();
}

HitboxId ElementContext::group_hitbox(const std::string& name) const {
    // Searches from the innermost group outwards, so a nested group hides an outer one of the same
    // name.
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
        if (it->first == name) return it->second;
    }
    return kNoHitbox;
}

// The returned number is the entry's order, which stays valid after sorting moves the entry. The
// pointer isn't owned, so the element must outlive the deferred paint. The current offset is saved
// because its stack will have unwound by the time the element runs.
size_t ElementContext::defer_draw(AnyElement* element, int priority, TextStyle text_style) {
    deferred_.push_back(
        {element, priority, deferred_.size(), std::move(text_style), UINT32_MAX, element_offset()});
    return deferred_.back().order;
}

void ElementContext::note_deferred_dispatch_parent(size_t index) {
    const uint32_t parent = dispatch_stack_.empty() ? UINT32_MAX : dispatch_stack_.back();
    // Matches on order rather than position, because run_deferred_prepaint may already have sorted
    // the list.
    for (Deferred& d : deferred_) {
        if (d.order == index) d.dispatch_parent = parent;
    }
}

void ElementContext::run_deferred_prepaint() {
    // Deferred elements may defer more; each batch is ordered by priority before it runs.
    while (deferred_prepainted_ < deferred_.size()) {
        const auto first = deferred_.begin() + static_cast<std::ptrdiff_t>(deferred_prepainted_);
        // Only entries not yet prepainted are sorted, so an overlay deferred by another overlay
        // comes after it whatever its priority. The stable sort keeps equal priorities in the
        // order they were deferred.
        std::stable_sort(first, deferred_.end(), [](const Deferred& a, const Deferred& b) {
            return a.priority < b.priority;
        });
        const size_t end = deferred_.size();
        for (size_t i = deferred_prepainted_; i < end; ++i) {
            // A copy, because prepaint may defer more elements and reallocate the list, which
            // would leave a reference dangling.
            const Deferred d = deferred_[i];
            // Overlays escape the clipping and fading of the elements they were placed in.
            std::vector<Bounds> clips = std::exchange(clips_, {});
            std::vector<float> opacities = std::exchange(opacities_, {});
            // With no hitbox parent, the overlay's hitboxes aren't descendants of the element that
            // deferred it, so an occluding overlay also blocks that element.
            std::vector<HitboxId> parents = std::exchange(hitbox_parents_, {});
            offsets_.push_back(d.offset);
            d.element->prepaint(*this);
            offsets_.pop_back();
            clips_ = std::move(clips);
            opacities_ = std::move(opacities);
            hitbox_parents_ = std::move(parents);
        }
        deferred_prepainted_ = end;
    }
}

// Runs after run_deferred_prepaint, which fixes the order: later entries paint on top. Each entry
// gets its saved text style and starts free of clips and opacity.
void ElementContext::run_deferred_paint() {
    for (const Deferred& d : deferred_) {
        std::vector<Bounds> clips = std::exchange(clips_, {});
        std::vector<float> opacities = std::exchange(opacities_, {});
        std::vector<uint32_t> stack = std::exchange(dispatch_stack_, {});
        // Reattaches the overlay to its recorded dispatch node, so its own nodes become children
        // of that node. UINT32_MAX means there is no parent.
        if (d.dispatch_parent != UINT32_MAX) dispatch_stack_.push_back(d.dispatch_parent);
        text_styles_.push_back({d.text_style, std::nullopt});
        d.element->paint(*this);
        text_styles_.pop_back();
        dispatch_stack_ = std::move(stack);
        clips_ = std::move(clips);
        opacities_ = std::move(opacities);
    }
}
float ElementContext::layout_baseline(LayoutId id) const { return layout.baseline(id); }

// The id path passes through unchanged, so an element without an id doesn't affect the keys of
// named descendants. The node key does depend on the child's position.
ElementKeys ElementContext::child_keys(size_t index) const {
    return {combine_keys(keys_.node, index + 1), keys_.id_path};
}

ElementKeys ElementContext::keys_with_id(const ElementId& id) const {
    // Builds on the id path rather than the node key, so a named element keeps its key when it
    // changes place under the same named ancestor. Equal ids under one such ancestor share a key.
    const uint64_t k = combine_keys(keys_.id_path, id.hash());
    return {k, k};
}

// The returned id is an index into hitboxes, and insertion order doubles as stacking order: later
// ones lie on top. Bounds are cut to the clip, so clipped-away parts can't be hovered.
HitboxId ElementContext::insert_hitbox(Bounds bounds, bool occludes) {
    if (const auto c = clip()) bounds = bounds.intersect(*c);
    Hitbox h;
    h.bounds = bounds;
    h.parent = hitbox_parents_.empty() ? kNoHitbox : hitbox_parents_.back();
    h.occludes = occludes;
    hitboxes.push_back(h);
    return static_cast<HitboxId>(hitboxes.size() - 1);
}

void ElementContext::push_hitbox_parent(HitboxId id) { hitbox_parents_.push_back(id); }
void ElementContext::pop_hitbox_parent() {
    if (!hitbox_parents_.empty()) hitbox_parents_.pop_back();
}

bool ElementContext::is_hovered(HitboxId id) const {
    return id != kNoHitbox && std::find(hovered.begin(), hovered.end(), id) != hovered.end();
}

void ElementContext::set_cursor(HitboxId id, CursorStyle cursor) {
    cursors.push_back({id, cursor});
}

// Leaves hovered sorted from topmost to bottommost. Say hitbox 0 is the root and 1 and 2 are its
// children, all under the pointer, and 2 occludes: 2 is added, 1 is skipped as it isn't an
// ancestor of 2, and 0 is added, giving 2, 0.
void ElementContext::compute_hover(std::optional<Point> position) {
    hovered.clear();
    if (!position) return;
    // Topmost first. Past an element that occludes, only its ancestors still count.
    HitboxId occluder = kNoHitbox;
    for (size_t i = hitboxes.size(); i-- > 0;) {
        const Hitbox& h = hitboxes[i];
        if (!h.bounds.contains(*position)) continue;
        const auto id = static_cast<HitboxId>(i);
        if (occluder != kNoHitbox) {
            bool ancestor = false;
            for (HitboxId p = hitboxes[occluder].parent; p != kNoHitbox; p = hitboxes[p].parent) {
                if (p == id) {
                    ancestor = true;
                    break;
                }
            }
            if (!ancestor) continue;
        }
        hovered.push_back(id);
        // The first occluder found stays the reference. Anything added after it is one of its
        // ancestors, so a second occluder would not need to replace it.
        if (h.occludes && occluder == kNoHitbox) occluder = id;
    }
}

// The new node's parent is the top of the dispatch stack, and the node then becomes the top
// itself, so nodes pushed before the matching pop become its children. Popping leaves the node in
// dispatch_nodes, so its index stays usable.
uint32_t ElementContext::push_dispatch_node(std::string key_context, std::optional<FocusId> focus,
                                            std::vector<ActionHandlerEntry> action_handlers) {
    DispatchNode node;
    node.action_handlers = std::move(action_handlers);
    node.parent = dispatch_stack_.empty() ? UINT32_MAX : dispatch_stack_.back();
    node.key_context = std::move(key_context);
    node.focus = focus;
    dispatch_nodes.push_back(std::move(node));
    const auto id = static_cast<uint32_t>(dispatch_nodes.size() - 1);
    dispatch_stack_.push_back(id);
    return id;
}

void ElementContext::pop_dispatch_node() {
    if (!dispatch_stack_.empty()) dispatch_stack_.pop_back();
}

void ElementContext::on_mouse_event(MouseListener listener) {
    mouse_listeners.push_back(std::move(listener));
}

void ElementContext::push_clip(Bounds bounds) {
    // Intersecting on push means the top entry alone is the full clip, and a child can never widen
    // its parent's.
    if (!clips_.empty()) bounds = bounds.intersect(clips_.back());
    clips_.push_back(bounds);
}

void ElementContext::pop_clip() {
    if (!clips_.empty()) clips_.pop_back();
}

std::optional<Bounds> ElementContext::clip() const {
    if (clips_.empty()) return std::nullopt;
    return clips_.back();
}

void ElementContext::push_opacity(float opacity) {
    // Opacity multiplies down the tree, so 0.5 inside 0.5 is stored as 0.25 and painting reads
    // just the top entry.
    opacities_.push_back((opacities_.empty() ? 1.0f : opacities_.back()) * opacity);
}

void ElementContext::pop_opacity() {
    if (!opacities_.empty()) opacities_.pop_back();
}

namespace {

bool visible(const std::optional<Bounds>& clip, const Bounds& b) {
    if (!clip) return true;
    // The comparisons are strict, so a box that merely touches the clip's edge counts as outside.
    return b.left() < clip->right() && b.right() > clip->left() && b.top() < clip->bottom() &&
           b.bottom() > clip->top();
}

}  // namespace

void ElementContext::paint_quad(QuadPrimitive quad) {
    const auto c = clip();
    if (!visible(c, quad.bounds)) return;
    const float o = opacities_.empty() ? 1.0f : opacities_.back();
    scene.primitives.push_back({std::move(quad), c, o});
}

void ElementContext::paint_box(Bounds bounds, const Style& style) {
    const Edges& bw = style.border_widths;
    // A box with neither a background nor a border adds nothing to the scene.
    if (style.background || bw.top > 0 || bw.right > 0 || bw.bottom > 0 || bw.left > 0) {
        paint_quad({bounds, style.background, bw, style.border_color, style.corner_radii});
    }
}

void ElementContext::paint_shadows(Bounds bounds, Corners radii,
                                   std::span<const BoxShadow> shadows) {
    const auto c = clip();
    const float o = opacities_.empty() ? 1.0f : opacities_.back();
    // Shadows skip the visibility test the other primitives get: bounds describe the box casting
    // the shadow, which can reach into the clip even when the box lies outside it.
    for (const BoxShadow& s : shadows) {
        scene.primitives.push_back({ShadowPrimitive{bounds, radii, s}, c, o});
    }
}

void ElementContext::paint_text(ShapedLinePtr line, Point origin, Hsla color) {
    if (!line) return;
    const auto c = clip();
    const Bounds b{origin, line->size()};
    // Recorded before the visibility test, so text that is clipped away is still listed. It must
    // also come before the line is moved into the scene.
    painted_texts.push_back({line->text(), b});
    if (!visible(c, b)) return;
    const float o = opacities_.empty() ? 1.0f : opacities_.back();
    scene.primitives.push_back({TextPrimitive{std::move(line), origin, color}, c, o});
}

void ElementContext::paint_image(ImagePrimitive image) {
    const auto c = clip();
    if (!image.image || !visible(c, image.bounds)) return;
    const float o = opacities_.empty() ? 1.0f : opacities_.back();
    scene.primitives.push_back({std::move(image), c, o});
}

void ElementContext::paint_svg(SvgPrimitive svg) {
    const auto c = clip();
    if (!svg.svg || !visible(c, svg.bounds)) return;
    const float o = opacities_.empty() ? 1.0f : opacities_.back();
    scene.primitives.push_back({std::move(svg), c, o});
}

// Pairs the id with its bounds for inspection; it has no effect on layout, input or drawing here.
void ElementContext::record_id(const ElementId& id, Bounds bounds) {
    inspected.push_back({id, bounds});
}

}  // namespace ui
