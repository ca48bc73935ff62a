/*
 * Decides from the window's width which columns of the frame fit.
 */
#include "main/frame_rules.h"

namespace frame {

Columns measure(const Input& in) {
    const float z = in.zoom;
    Columns c;
    c.split_shown = in.split_open && in.threads_page;
    c.rail_allowance = in.rail_labels && in.viewport_width >= 560 * z ? 116 * z : 0;
    c.space_left = in.viewport_width - c.rail_allowance - in.messenger_width * z;
    // At zoom 1 with rail labels and no messenger, 1000 px leaves 884: a split is narrow, and the
    // thread list can show only without one.
    c.narrow_split = c.split_shown && c.space_left < 920 * z;
    c.thread_list_shown = in.primary && in.sidebar_shown && in.agent_chosen && in.threads_page &&
                          c.space_left >= (c.split_shown ? 1220 : 760) * z;
    c.agents_pane_shown = in.messenger_present && in.messenger_width > 0;
    return c;
}

}  // namespace frame
