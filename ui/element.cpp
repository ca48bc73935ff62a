/*
 * Runs wrapped elements through layout, prepaint and paint, and computes the keys and id hashes
 * under which element state is stored. Layout records the current keys and layout id in the
 * wrapper; the later phases read them back, so layout must come first.
 */
#include "ui/element.h"

#include "ui/element_context.h"
#include "ui/text.h"

namespace ui {

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// An element that takes no room and draws nothing.
class Empty : public Element {
public:
    LayoutId request_layout(ElementContext& cx) override {
        static const Style style;
        return cx.request_layout(style, {});
    }
    void prepaint(Bounds, ElementContext&) override {}
    void paint(Bounds, ElementContext&) override {}
};

}  // namespace

uint64_t combine_keys(uint64_t parent, uint64_t child) { return mix(parent * 31 + child); }

std::string ElementId::to_string() const {
    return number ? name + "-" + std::to_string(*number) : name;
}

uint64_t ElementId::hash() const {
    // An id without a number mixes in 0, while number 0 mixes in mix(1), so "row" and ("row", 0)
    // hash differently.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    return mix(h ^ (number ? mix(*number + 1) : 0));
}

AnyElement::AnyElement(const char* text) : AnyElement(StyledText(text)) {}
AnyElement::AnyElement(std::string text) : AnyElement(StyledText(std::move(text))) {}
AnyElement::AnyElement(std::string_view text) : AnyElement(StyledText(std::string(text))) {}

void AnyElement::request_layout(ElementContext& cx) {
    keys_ = cx.keys();
    layout_id_ = element_->request_layout(cx);
}

void AnyElement::prepaint(ElementContext& cx) {
    // The context may hold another element's keys by now, so those saved at layout are put back
    // for the call, then the caller's are restored.
    const ElementKeys saved = cx.keys();
    cx.set_keys(keys_);
    bounds_ = cx.layout_bounds(layout_id_);
    element_->prepaint(bounds_, cx);
    cx.set_keys(saved);
}

void AnyElement::paint(ElementContext& cx) {
    const ElementKeys saved = cx.keys();
    cx.set_keys(keys_);
    element_->paint(bounds_, cx);
    cx.set_keys(saved);
}

AnyElement empty() { return AnyElement(Empty()); }

}  // namespace ui
