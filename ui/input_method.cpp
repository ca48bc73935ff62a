/*
 * Carries steps and questions of the platform's input method to a text field's handler, with
 * offsets in UTF-16 units. A step is applied commit first and preedit second, since the new
 * composition belongs after the committed text. Queries change nothing themselves: they read the
 * selection and fill the part of the answer that fits the question.
 */
#include "ui/input_method.h"

#include <limits>

namespace ui {

void apply_input_method_event(InputHandler& handler, const InputMethodEvent& event, Window& window,
                              App& app) {
    // Read before the commit, which ends any composition; the cancel case below needs to know
    // whether there was one.
    const std::optional<Utf16Range> marked = handler.marked_text_range(window, app);
    const bool replaces = event.replace_length > 0 || event.replace_from != 0;
    if (!event.commit.empty() || replaces) {
        // Marked text takes precedence over the event's own replacement range. With neither, the
        // range stays empty and the handler falls back to the selection.
        std::optional<Utf16Range> range = marked;
        if (!range && replaces) {
            if (const auto sel = handler.selected_text_range(window, app)) {
                const size_t caret = sel->reversed ? sel->range.start : sel->range.end;
                // Signed, because replace_from can be negative: caret 10 with replace_from -3 and
                // length 3 replaces 7 to 10. A start before the text becomes 0 instead of wrapping
                // to a huge offset.
                const long start = static_cast<long>(caret) + event.replace_from;
                const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
                range = Utf16Range{from, from + event.replace_length};
            }
        }
        handler.replace_text_in_range(range, event.commit, window, app);
    }
    if (!event.preedit.empty()) {
        std::optional<Utf16Range> select;
        // An empty range is a bare caret; without a cursor the handler puts the caret after the
        // new text.
        if (event.preedit_cursor) select = Utf16Range{*event.preedit_cursor, *event.preedit_cursor};
        handler.replace_and_mark_text_in_range(std::nullopt, event.preedit, select, window, app);
    } else if (event.commit.empty() && !replaces && marked) {
        // Composition cancelled: its text goes.
        handler.replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, window, app);
    }
}

InputMethodAnswer answer_input_method_query(InputHandler* handler, InputMethodQuery query,
                                            Window& window, App& app) {
    InputMethodAnswer a;
    if (!handler) return a;
    a.enabled = true;
    const auto sel = handler->selected_text_range(window, app);
    switch (query) {
        case InputMethodQuery::Enabled:
            break;
        case InputMethodQuery::CursorRectangle:
            if (sel) {
                const size_t caret = sel->reversed ? sel->range.start : sel->range.end;
                a.rectangle = handler->bounds_for_range({caret, caret}, window, app);
            }
            break;
        case InputMethodQuery::SurroundingText:
            // The end lies far past any real text, and the handler moves it back inside. Half the
            // maximum leaves room to add to it without overflow.
            a.text = handler->text_for_range({0, std::numeric_limits<size_t>::max() / 2}, nullptr,
                                             window, app);
            break;
        case InputMethodQuery::CursorPosition:
            if (sel) a.position = sel->reversed ? sel->range.start : sel->range.end;
            break;
        case InputMethodQuery::AnchorPosition:
            // The end opposite the caret: a reversed selection of 3 to 8 has its caret at 3 and
            // its anchor at 8.
            if (sel) a.position = sel->reversed ? sel->range.end : sel->range.start;
            break;
        case InputMethodQuery::CurrentSelection:
            if (sel) a.text = handler->text_for_range(sel->range, nullptr, window, app);
            break;
    }
    return a;
}

}  // namespace ui
