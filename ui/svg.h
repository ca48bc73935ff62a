#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/element.h"
#include "ui/element_context.h"
#include "ui/styled.h"

namespace ui {

// A checked SVG document, shared by every icon drawn from it; it keeps its last rasterisations.
class SvgDocument {
public:
    // None when the bytes are not an SVG the renderer accepts.
    static std::shared_ptr<const SvgDocument> parse(std::span<const unsigned char> bytes);
    // The document of an asset by name, parsed once and kept (see set_asset_source).
    static std::shared_ptr<const SvgDocument> asset(std::string_view name);
    ~SvgDocument();

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    SvgDocument() = default;
    std::unique_ptr<Impl> impl_;
};

// An icon from the application's assets by name ("mic.svg"), sized by its style, drawn in the
// text colour it inherits (or its own), optionally turned about its centre. An unknown name
// takes its room and draws nothing.
class Svg : public Element, public Styled<Svg> {
public:
    explicit Svg(std::string name) : name_(std::move(name)) {}

    template <class F>
    void apply_style(F&& f) {
        f(style_);
    }
    // Radians, clockwise.
    Svg&& rotate(float radians) {
        rotation_ = radians;
        return std::move(*this);
    }

    LayoutId request_layout(ElementContext& cx) override;
    void prepaint(Bounds bounds, ElementContext& cx) override;
    void paint(Bounds bounds, ElementContext& cx) override;

private:
    std::string name_;
    Style style_;
    float rotation_ = 0;
};

inline Svg svg(std::string name) { return Svg(std::move(name)); }

}  // namespace ui
