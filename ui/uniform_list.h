#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/scroll.h"
#include "ui/styled.h"

namespace ui {

// A virtual list of rows that are all as tall as the first: only the rows in view are rendered.
// It scrolls vertically; its position lives under its id, or in a handle the view tracks
// (whose scroll_to_child(i) brings row i into view). Rows stretch to the list's width less its
// padding.
class UniformList : public Element, public Styled<UniformList> {
public:
    using RenderItem = std::function<AnyElement(size_t index)>;
    UniformList(ElementId id, size_t count, RenderItem render);
    UniformList(UniformList&&) noexcept;
    ~UniformList() override;

    template <class F>
    void apply_style(F&& f) {
        f(style_);
    }
    UniformList&& track_scroll(const ScrollHandle& handle);

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    ElementId id_;
    size_t count_;
    RenderItem render_;
    Style style_;
    std::shared_ptr<ScrollState> tracked_, state_;
    ElementKeys keys_;
    TextStyle inherited_;
    LayoutId layout_id_ = 0;
    uint32_t hitbox_ = UINT32_MAX;
    std::vector<AnyElement> rows_;  // drawn this frame
    AnyElement probe_;              // the first row, when measured but not drawn
};

inline UniformList uniform_list(ElementId id, size_t count, UniformList::RenderItem render) {
    return UniformList(std::move(id), count, std::move(render));
}

}  // namespace ui
