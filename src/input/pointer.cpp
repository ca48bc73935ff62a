// Placing the caret and selecting with the mouse.
#include "input/editing/boundaries.h"
#include "input/text_state.h"

namespace input {

// Points above the text give its start and points below it the end, so a drag that leaves the
// input still selects sensibly.
size_t TextState::index_for_mouse_position(ui::Point point) const {
    if (content->empty() || !last_bounds || !last_layout) return 0;
    const ui::Point local{point.x - last_bounds->left(),
                          point.y - last_bounds->top() + scroll_offset};
    if (local.y < 0) return 0;
    if (local.y > last_layout->total_height()) return content->size();
    // The stored layout may be of older text until the next frame.
    return editing::clamp_to_char_boundary(*content, last_layout->index_at(local));
}

void TextState::on_mouse_down(ui::Point position, int click_count, bool shift, Host& host) {
    is_selecting = true;
    host.show_virtual_keyboard();
    // Three clicks or more select everything, so the position isn't needed.
    if (click_count > 2) return select_all(host);
    const size_t i = index_for_mouse_position(position);
    if (click_count == 2) {
        if (const auto segment = editing::segment_after(*content, i)) {
            // move_to sets the anchor at the segment's start and select_to then carries the active
            // end to its end; a drag that follows goes on from that anchor.
            move_to(segment->start, host);
            select_to(segment->end, host);
        } else {
            move_to(i, host);
            select_to(i, host);
        }
        return;
    }
    // Shift keeps the existing anchor and moves the active end to the click.
    if (shift) return select_to(i, host);
    move_to(i, host);
}

void TextState::on_mouse_up() { is_selecting = false; }

void TextState::on_mouse_move(ui::Point position, Host& host) {
    // Movement counts just between a press and its release.
    if (is_selecting) select_to(index_for_mouse_position(position), host);
}

}  // namespace input
