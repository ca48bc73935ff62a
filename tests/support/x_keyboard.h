#pragma once

#include <string>

namespace testing_support {

// Types chords on the X display as a person would, in xdotool's notation ("ctrl+shift+space").
// The keyboard is one per display: test processes running side by side take turns, so that
// one's modifiers never mix into another's chord. False when xdotool fails.
bool type_on_display(const std::string& chords);

}  // namespace testing_support
