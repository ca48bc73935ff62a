/*
 * Turns chained calls such as p(px(8)).bg(c) into small closures that write fields of a Style.
 * Each setter reaches set(), directly or through another setter, and set() hands the closure to
 * the derived class's apply_style. An element such as Svg runs it at once on its own Style, while
 * StyleRefinement stores it and replays it in apply_to. Steps plainly overwrite, so call order
 * matters: the last write to a field wins, and fields that no step names keep their value.
 */
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "ui/style.h"

namespace ui {

// The style builder shared by elements and by their hover styles. `Derived` provides
// `template <class F> void apply_style(F&& f)` that runs (or records) `f(Style&)`.
template <class Derived>
class Styled {
public:
    // Flex container
    Derived&& flex_row() {
        return set([](Style& s) { s.direction = FlexDirection::Row; });
    }
    Derived&& flex_col() {
        return set([](Style& s) { s.direction = FlexDirection::Column; });
    }
    Derived&& flex_wrap() {
        return set([](Style& s) { s.wrap = FlexWrap::Wrap; });
    }
    Derived&& flex_nowrap() {
        return set([](Style& s) { s.wrap = FlexWrap::NoWrap; });
    }
    // Writes both axes, so a differing axis must come after it: gap(px(8)).gap_y(px(2)) leaves x
    // at 8 and y at 2, while the reverse order leaves 8 for both.
    Derived&& gap(Length l) {
        return set([l](Style& s) { s.gap_x = s.gap_y = l; });
    }
    Derived&& gap_x(Length l) {
        return set([l](Style& s) { s.gap_x = l; });
    }
    Derived&& gap_y(Length l) {
        return set([l](Style& s) { s.gap_y = l; });
    }
    Derived&& justify_start() { return justify(Justify::Start); }
    Derived&& justify_center() { return justify(Justify::Center); }
    Derived&& justify_end() { return justify(Justify::End); }
    Derived&& justify_between() { return justify(Justify::SpaceBetween); }
    Derived&& justify(Justify j) {
        return set([j](Style& s) { s.justify = j; });
    }
    Derived&& items_start() { return items(Align::Start); }
    Derived&& items_center() { return items(Align::Center); }
    Derived&& items_end() { return items(Align::End); }
    Derived&& items_stretch() { return items(Align::Stretch); }
    Derived&& items_baseline() { return items(Align::Baseline); }
    Derived&& items(Align a) {
        return set([a](Style& s) { s.align_items = a; });
    }

    // Flex item
    Derived&& flex_grow(float g = 1) {
        return set([g](Style& s) { s.grow = g; });
    }
    Derived&& flex_shrink(float f = 1) {
        return set([f](Style& s) { s.shrink = f; });
    }
    // Only the shrink factor changes; unlike flex_none(), an earlier grow factor stays.
    Derived&& flex_shrink_0() { return flex_shrink(0); }
    Derived&& flex_basis(Length l) {
        return set([l](Style& s) { s.basis = l; });
    }
    // Takes the remaining space from a zero base size.
    Derived&& flex_1() {
        return set([](Style& s) {
            s.grow = 1;
            s.shrink = 1;
            // Replaces an earlier flex_basis(); one called after flex_1() replaces this zero and
            // keeps both factors.
            s.basis = px(0);
        });
    }
    // Neither grows nor shrinks.
    Derived&& flex_none() {
        return set([](Style& s) { s.grow = s.shrink = 0; });
    }
    Derived&& self_start() { return self_align(Align::Start); }
    Derived&& self_center() { return self_align(Align::Center); }
    Derived&& self_end() { return self_align(Align::End); }
    Derived&& self_stretch() { return self_align(Align::Stretch); }
    Derived&& self_baseline() { return self_align(Align::Baseline); }
    // Aligns this item within its parent, whereas items() sets how this container aligns its
    // children.
    Derived&& self_align(Align a) {
        return set([a](Style& s) { s.align_self = a; });
    }

    // Size
    Derived&& w(Length l) {
        return set([l](Style& s) { s.width = l; });
    }
    Derived&& h(Length l) {
        return set([l](Style& s) { s.height = l; });
    }
    Derived&& size(Length l) {
        return set([l](Style& s) { s.width = s.height = l; });
    }
    Derived&& w_full() { return w(percent(100)); }
    Derived&& h_full() { return h(percent(100)); }
    Derived&& size_full() { return size(percent(100)); }
    // Writes a default-built Length over an earlier w(). In a recorded refinement this drops the
    // fixed width of the style it is applied to, which leaving out w() would not do.
    Derived&& w_auto() { return w(Length{}); }
    Derived&& h_auto() { return h(Length{}); }
    Derived&& min_w(Length l) {
        return set([l](Style& s) { s.min_width = l; });
    }
    Derived&& min_h(Length l) {
        return set([l](Style& s) { s.min_height = l; });
    }
    Derived&& max_w(Length l) {
        return set([l](Style& s) { s.max_width = l; });
    }
    Derived&& max_h(Length l) {
        return set([l](Style& s) { s.max_height = l; });
    }

    // Padding and margin
    Derived&& p(Length l) {
        // Replaces all four sides, so single sides belong after it: p(px(8)).pl(px(2)) ends with 2
        // on the left and 8 elsewhere, but pl(px(2)).p(px(8)) ends with 8 everywhere.
        return set([l](Style& s) { s.padding = {l, l, l, l}; });
    }
    Derived&& p_x(Length l) {
        // Top and bottom stay untouched, so p_x() and p_y() combine in either order.
        return set([l](Style& s) { s.padding.left = s.padding.right = l; });
    }
    Derived&& p_y(Length l) {
        return set([l](Style& s) { s.padding.top = s.padding.bottom = l; });
    }
    Derived&& pt(Length l) {
        return set([l](Style& s) { s.padding.top = l; });
    }
    Derived&& pr(Length l) {
        return set([l](Style& s) { s.padding.right = l; });
    }
    Derived&& pb(Length l) {
        return set([l](Style& s) { s.padding.bottom = l; });
    }
    Derived&& pl(Length l) {
        return set([l](Style& s) { s.padding.left = l; });
    }
    Derived&& m(Length l) {
        // Overwrites all sides as p() does, so m_x(), m_y() and the one-side setters must follow
        // it to have an effect.
        return set([l](Style& s) { s.margin = {l, l, l, l}; });
    }
    Derived&& m_x(Length l) {
        return set([l](Style& s) { s.margin.left = s.margin.right = l; });
    }
    Derived&& m_y(Length l) {
        return set([l](Style& s) { s.margin.top = s.margin.bottom = l; });
    }
    Derived&& mt(Length l) {
        return set([l](Style& s) { s.margin.top = l; });
    }
    Derived&& mr(Length l) {
        return set([l](Style& s) { s.margin.right = l; });
    }
    Derived&& mb(Length l) {
        return set([l](Style& s) { s.margin.bottom = l; });
    }
    Derived&& ml(Length l) {
        return set([l](Style& s) { s.margin.left = l; });
    }

    // Placement
    Derived&& absolute() {
        return set([](Style& s) { s.position = Position::Absolute; });
    }
    Derived&& relative() {
        return set([](Style& s) { s.position = Position::Relative; });
    }
    // The inset setters store offsets without changing the position mode; absolute() or relative()
    // is a separate call, in either order.
    Derived&& top(Length l) {
        return set([l](Style& s) { s.inset.top = l; });
    }
    Derived&& right(Length l) {
        return set([l](Style& s) { s.inset.right = l; });
    }
    Derived&& bottom(Length l) {
        return set([l](Style& s) { s.inset.bottom = l; });
    }
    Derived&& left(Length l) {
        return set([l](Style& s) { s.inset.left = l; });
    }
    Derived&& inset(Length l) {
        return set([l](Style& s) { s.inset = {l, l, l, l}; });
    }

    // Sets both axes; a later one-axis call changes just its own, so
    // overflow_hidden().overflow_y_scroll() hides on x and scrolls on y.
    Derived&& overflow_hidden() {
        return set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Hidden; });
    }
    Derived&& overflow_x_hidden() {
        return set([](Style& s) { s.overflow_x = Overflow::Hidden; });
    }
    Derived&& overflow_y_hidden() {
        return set([](Style& s) { s.overflow_y = Overflow::Hidden; });
    }
    Derived&& overflow_scroll() {
        return set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Scroll; });
    }
    Derived&& overflow_x_scroll() {
        return set([](Style& s) { s.overflow_x = Overflow::Scroll; });
    }
    Derived&& overflow_y_scroll() {
        return set([](Style& s) { s.overflow_y = Overflow::Scroll; });
    }

    // Paint
    Derived&& bg(Hsla c) {
        return set([c](Style& s) { s.background = c; });
    }
    // Sets the widths alone; the colour is a separate field written by border_color().
    Derived&& border(float w) {
        return set([w](Style& s) { s.border_widths = {w, w, w, w}; });
    }
    Derived&& border_t(float w) {
        return set([w](Style& s) { s.border_widths.top = w; });
    }
    Derived&& border_r(float w) {
        return set([w](Style& s) { s.border_widths.right = w; });
    }
    Derived&& border_b(float w) {
        return set([w](Style& s) { s.border_widths.bottom = w; });
    }
    Derived&& border_l(float w) {
        return set([w](Style& s) { s.border_widths.left = w; });
    }
    Derived&& border_color(Hsla c) {
        return set([c](Style& s) { s.border_color = c; });
    }
    // A radius larger than half the box (such as 9999) makes the side fully round.
    Derived&& rounded(float r) {
        return set([r](Style& s) { s.corner_radii = {r, r, r, r}; });
    }
    Derived&& rounded_full() { return rounded(9999); }
    // Must follow rounded() to stand out: rounded(6).rounded_tl(0) squares one corner, while the
    // reverse order rounds all four.
    Derived&& rounded_tl(float r) {
        return set([r](Style& s) { s.corner_radii.top_left = r; });
    }
    Derived&& rounded_tr(float r) {
        return set([r](Style& s) { s.corner_radii.top_right = r; });
    }
    Derived&& rounded_br(float r) {
        return set([r](Style& s) { s.corner_radii.bottom_right = r; });
    }
    Derived&& rounded_bl(float r) {
        return set([r](Style& s) { s.corner_radii.bottom_left = r; });
    }
    // Replaces the whole list, so of two shadow() calls only the second remains; shadows() sets
    // several at once.
    Derived&& shadow(BoxShadow sh) {
        return set([sh](Style& s) { s.shadows = {sh}; });
    }
    Derived&& shadows(std::vector<BoxShadow> list) {
        // The list is moved into the closure but copied into the style, because a StyleRefinement
        // can replay the same closure many times and each replay needs the full list.
        return set([list = std::move(list)](Style& s) { s.shadows = list; });
    }
    // Overwrites rather than multiplies: opacity(0.5f) called twice leaves 0.5.
    Derived&& opacity(float o) {
        return set([o](Style& s) { s.opacity = o; });
    }

    // Inherited text style
    Derived&& font_family(std::string f) {
        // Copied from the closure on each run, as in shadows(), so that replays still find the
        // name.
        return set([f = std::move(f)](Style& s) { s.text.family = f; });
    }
    Derived&& text_size(Length l) {
        return set([l](Style& s) { s.text.size = l; });
    }
    Derived&& font_weight(FontWeight w) {
        return set([w](Style& s) { s.text.weight = w; });
    }
    Derived&& italic(bool on = true) {
        return set([on](Style& s) { s.text.italic = on; });
    }
    // Svg also draws its icon in this colour, and falls back to the inherited text colour when it
    // is unset.
    Derived&& text_color(Hsla c) {
        return set([c](Style& s) { s.text.color = c; });
    }
    Derived&& line_height(Length l) {
        return set([l](Style& s) { s.text.line_height = l; });
    }
    Derived&& whitespace_nowrap() {
        return set([](Style& s) { s.text.white_space = WhiteSpace::Nowrap; });
    }
    // Undoes just the wrapping part of truncate(); the ellipsis setting stays.
    Derived&& whitespace_normal() {
        return set([](Style& s) { s.text.white_space = WhiteSpace::Normal; });
    }
    // One line, cut with "…" where it does not fit.
    Derived&& truncate() {
        return set([](Style& s) {
            s.text.white_space = WhiteSpace::Nowrap;
            s.text.overflow = TextOverflow::Ellipsis;
        });
    }
    Derived&& text_bg(Hsla c) {
        return set([c](Style& s) { s.text.background = c; });
    }
    Derived&& underline(Underline u = {}) {
        return set([u](Style& s) { s.text.underline = u; });
    }
    Derived&& line_through(Strikethrough st = {}) {
        return set([st](Style& s) { s.text.strikethrough = st; });
    }

    Derived&& cursor(CursorStyle c) {
        return set([c](Style& s) { s.cursor = c; });
    }
    Derived&& cursor_pointer() { return cursor(CursorStyle::PointingHand); }

    // An invisible Svg still passes its style to layout and so keeps its room; only its painting
    // is skipped.
    Derived&& invisible() {
        return set([](Style& s) { s.invisible = true; });
    }
    // Lets a refinement undo an invisible() in the style it is applied to.
    Derived&& visible() {
        return set([](Style& s) { s.invisible = false; });
    }

private:
    // The one place where a setter meets the derived class. Its closures capture their arguments
    // by value, since StyleRefinement runs them after the setter has returned.
    template <class F>
    Derived&& set(F&& f) {
        // Valid because Derived inherits from Styled<Derived>, so this object is the base part of
        // a Derived.
        auto& self = static_cast<Derived&>(*this);
        self.apply_style(std::forward<F>(f));
        // Only a cast: the result refers to this same object. In a chain begun on a temporary, it
        // must be moved into a value or passed on before the full expression ends, or the
        // reference dangles.
        return std::move(self);
    }
};

// A set of style changes recorded for later, such as the style of a hovered element.
class StyleRefinement : public Styled<StyleRefinement> {
public:
    // Records instead of running; the closure must be copyable, as std::function requires.
    template <class F>
    void apply_style(F&& f) {
        changes_.emplace_back(std::forward<F>(f));
    }
    // Replays the steps in the order they were called, over whatever the style already holds. The
    // steps are not used up, so one refinement can be applied again and again.
    void apply_to(Style& style) const {
        for (const auto& change : changes_) change(style);
    }
    // Tells whether any step was recorded, not whether one has an effect: a step that writes a
    // default value counts too.
    bool empty() const { return changes_.empty(); }

private:
    // Order is part of the meaning, since a later step may overwrite an earlier one.
    std::vector<std::function<void(Style&)>> changes_;
};

}  // namespace ui
