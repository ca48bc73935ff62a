/*
 * Wraps an element in an animation keyed by `key`, or passes it through untouched.
 */
#include "main/arrive.h"

#include <chrono>
#include <string>

#include "ui/animation.h"
#include "zoom/zoom.h"

ui::AnyElement arrive(std::string_view key, bool animate, uint64_t milliseconds, ui::Div element) {
    if (!animate) return element;
    const float lift = 4 * zoom::LEVEL;
    element.relative();
    return ui::with_animation(
        "arrive-" + std::string(key), std::string(key),
        ui::Animation{std::chrono::milliseconds(milliseconds)}.with_easing(ui::ease_out_quint),
        std::move(element), [lift](ui::Div d, float p) {
            // At zoom 1, p = 0 starts 4 px low, p = 0.75 leaves 1 px and p = 1 none.
            return ui::transformed(std::move(d), {0, (1 - p) * lift}, p);
        });
}
