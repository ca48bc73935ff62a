#pragma once

#include <cstdint>
#include <string_view>

#include "ui/div.h"

// How a new transcript item appears: sliding up 4 px into place while it fades in, over
// `milliseconds`, eased out. Without `animate` the element is returned as it is, so that the
// same key can still be animated later.
ui::AnyElement arrive(std::string_view key, bool animate, uint64_t milliseconds, ui::Div element);
