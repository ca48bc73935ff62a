#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/geometry.h"

namespace ui {

class ElementContext;
using LayoutId = uint32_t;

// Where state keys stand while an element runs its phases.
struct ElementKeys {
    uint64_t node = 0;     // this element: its id path, or its place under its parent
    uint64_t id_path = 0;  // the nearest ancestor (or self) with an id
};

// Combines two keys into one (an id path step).
uint64_t combine_keys(uint64_t parent, uint64_t child);

// Names an element so that its state (hover, press, scroll offset) survives from frame to
// frame: a string ("rail-home") or a string with a number ("account-row", 3).
struct ElementId {
    std::string name;
    std::optional<uint64_t> number;

    ElementId() = default;
    ElementId(const char* n) : name(n) {}
    ElementId(std::string n) : name(std::move(n)) {}
    ElementId(std::string n, uint64_t i) : name(std::move(n)), number(i) {}
    bool operator==(const ElementId&) const = default;

    // "rail-home", or "account-row-3" for a numbered id.
    std::string to_string() const;
    uint64_t hash() const;
};

// One node of an element tree, alive for one frame. The frame calls the three phases in order:
// request_layout (ask for a layout node, children first), prepaint (bounds are known: compute
// what to draw, register hit areas) and paint (draw, register input listeners).
class Element {
public:
    virtual ~Element() = default;
    virtual LayoutId request_layout(ElementContext& cx) = 0;
    virtual void prepaint(Bounds bounds, ElementContext& cx) = 0;
    virtual void paint(Bounds bounds, ElementContext& cx) = 0;
};

// A type-erased element: what renders and components return and what containers hold.
class AnyElement {
public:
    AnyElement() = default;
    explicit AnyElement(std::unique_ptr<Element> e) : element_(std::move(e)) {}

    // Any concrete element moves in.
    template <class E>
    requires std::is_base_of_v<Element, std::decay_t<E>> &&
        (!std::is_same_v<std::decay_t<E>, AnyElement>)AnyElement(E&& e)
        : element_(std::make_unique<std::decay_t<E>>(std::forward<E>(e))) {}

    // Text leaves.
    AnyElement(const char* text);
    AnyElement(std::string text);
    AnyElement(std::string_view text);

    explicit operator bool() const { return element_ != nullptr; }
    Element* get() const { return element_.get(); }

    // The three phases as the frame runs them; a layout id is remembered between them.
    void request_layout(ElementContext& cx);
    void prepaint(ElementContext& cx);
    void paint(ElementContext& cx);
    LayoutId layout_id() const { return layout_id_; }

private:
    std::unique_ptr<Element> element_;
    LayoutId layout_id_ = 0;
    Bounds bounds_;
    ElementKeys keys_;
};

// An element with nothing in it.
AnyElement empty();

}  // namespace ui
