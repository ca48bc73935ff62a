#pragma once

// How much room each column of a pane's main frame gets, from the window's width: all lengths
// in pixels at the current zoom level.
namespace frame {

struct Input {
    float viewport_width = 0;
    float zoom = 1;
    float messenger_width = 0;  // unscaled
    bool rail_labels = false;
    bool split_open = false;
    bool threads_page = false;
    bool primary = true;
    bool sidebar_shown = true;
    bool agent_chosen = false;
    bool messenger_present = false;
};

struct Columns {
    bool split_shown = false;
    float rail_allowance = 0;
    float space_left = 0;
    bool narrow_split = false;
    bool thread_list_shown = false;
    bool agents_pane_shown = false;
};

Columns measure(const Input& in);

}  // namespace frame
