/*
 * Holds the interface scale and moves it along a fixed table of levels. `change` calls `apply`,
 * which asks `target` for the next level, stores and saves it, and reports whether a redraw is
 * needed.
 */
#include "zoom/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "preferences/preferences.h"
#include "ui/app.h"

namespace zoom {

float LEVEL = 1.0f;

namespace {

// Must stay ascending: the searches in `target` take the first match from either end.
constexpr std::array<float, 16> kSteps = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                          1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};
// Two levels closer than this are the same level.
constexpr float kTolerance = 0.001f;

}  // namespace

float target(float level, int32_t step) {
    if (step == 0) return 1.0f;
    for (size_t i = 0; i < kSteps.size(); ++i) {
        if (std::fabs(kSteps[i] - level) < kTolerance) {
            // At either end of the table the level itself comes back, which `apply` reads as no
            // change.
            if (step > 0) return i + 1 < kSteps.size() ? kSteps[i + 1] : level;
            return i > 0 ? kSteps[i - 1] : level;
        }
    }
    if (step > 0) {
        // From 1.25 a step up finds 1.3, and a step down finds 1.2 in the reverse loop below.
        for (float s : kSteps)
            if (s > level) return s;
        return level;
    }
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it)
        if (*it < level) return *it;
    return level;
}

double saved_value(float level) {
    const float hundredths = std::round(level * 100.0f);
    return static_cast<double>(hundredths / 100.0f);
}

bool apply(int32_t step) {
    const float next = target(LEVEL, step);
    if (std::fabs(next - LEVEL) < kTolerance) return false;
    LEVEL = sanitized(next);
    preferences::set("zoom", preferences::Json(saved_value(next)));
    return true;
}

void change(int32_t step, ui::App& cx) {
    if (apply(step)) cx.refresh_windows();
}

float sanitized(float level) {
    // Checked first because `clamp` would pass NaN through.
    if (!std::isfinite(level)) return 1.0f;
    return std::clamp(level, 0.5f, 2.0f);
}

float from_setting(const std::optional<api::Json>& value) {
    if (!value || !value->is_number()) return 1.0f;
    return sanitized(static_cast<float>(value->get<double>()));
}

}  // namespace zoom
