#pragma once

#include "state/activity.h"
#include "theme/theme.h"
#include "ui/element.h"

// The small status icon beside an agent or a thread: the spinner while it runs, the inbox
// while it waits for its user, a cross when it failed, nothing when it is quiet.
ui::AnyElement shell_state(state::Activity activity, ui::Hsla colour, const Theme& theme);
