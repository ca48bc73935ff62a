#pragma once

// What the layout engine's files share: cache keys and small sums on sizes.

#include <algorithm>
#include <optional>

#include "ui/layout.h"

namespace ui::layout_detail {

constexpr float kNone = -1;  // cache keys: "not known"

inline float key(std::optional<float> v) { return v ? *v : kNone; }
inline float key(AvailableSpace a) {
    if (a.kind == AvailableSpace::Kind::Definite) return a.value;
    return a.kind == AvailableSpace::Kind::MinContent ? -3 : -2;
}

inline AvailableSpace shrink_by(AvailableSpace a, float amount) {
    if (!a.is_definite()) return a;
    return AvailableSpace::definite(std::max(0.0f, a.value - amount));
}

inline float clamp_to(float v, std::optional<float> lo, std::optional<float> hi) {
    if (hi) v = std::min(v, *hi);
    if (lo) v = std::max(v, *lo);
    return v;
}

}  // namespace ui::layout_detail
