#pragma once

#include <string>

#include "ui/color.h"
#include "ui/element.h"

namespace chat {

// A text of the transcript under its key, drawn in `colour`.
ui::AnyElement plain_body(const std::string& text, const std::string& key, ui::Hsla colour);

}  // namespace chat
