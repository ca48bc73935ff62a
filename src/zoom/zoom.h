#pragma once

#include <cstdint>
#include <optional>

#include "api/json.h"

namespace ui {
class App;
}

// The one interface scale factor: every pixel length a view sets is its design value times
// LEVEL when the element is built.
namespace zoom {

// 0.5 to 2.0, never NaN or infinite; 1.0 at start. Read and written on the UI thread only.
extern float LEVEL;

// The level a zoom step leads to from `level`: 0 is actual size (1.0), a positive step the
// next level of the table, a negative one the previous. A level between table values moves to
// the nearest one in the step's direction.
float target(float level, int32_t step);

// A level as the settings file keeps it: rounded to hundredths in 32-bit float arithmetic,
// then widened (1.1 is kept as 1.100000023841858).
double saved_value(float level);

// Moves LEVEL by one zoom step and saves it as the "zoom" setting. False, with nothing
// stored or saved, when the step leads nowhere (zooming in at 2.0, actual size at 1.0).
bool apply(int32_t step);

// Zoom In (a positive step), Zoom Out (negative) or Actual Size (0): moves the level, saves it
// and redraws every window; does nothing at all when the level stays.
void change(int32_t step, ui::App& cx);

// A saved or computed level made safe to store: 1.0 when not finite, else clamped to 0.5..2.0.
float sanitized(float level);

// The level a "zoom" setting asks for at start: a JSON number of any kind, taken in single
// precision and made safe; anything else (no setting, text, a boolean, null) gives 1.0.
float from_setting(const std::optional<api::Json>& value);

}  // namespace zoom
