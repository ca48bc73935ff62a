#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/editing/history.h"
#include "input/editing/offsets.h"
#include "input/host.h"
#include "input/layout.h"
#include "input/picture.h"
#include "ui/geometry.h"

namespace input {

using editing::ByteRange;
using editing::Utf16Range;

// The events a text input emits to its owner.
struct Changed {};
struct Submitted {};
struct PastedImages {
    std::vector<Picture> pictures;
};

// A selection in UTF-16 for the input method, with the caret at its start when reversed.
struct Utf16Selection {
    Utf16Range range;
    bool reversed = false;
    bool operator==(const Utf16Selection&) const = default;
};

// The text of a text field with its selection, composition and undo history, and every edit,
// motion, input-method, pointer, clipboard and dictation operation on it. Offsets are UTF-8 bytes
// on character boundaries; UTF-16 appears only at the input-method operations. The view that
// draws it (TextInput) adds the focus and the element; the paint step stores its layout here.
class TextState {
public:
    explicit TextState(std::string placeholder = {});

    // --- state and edits
    std::string text() const { return *content; }
    size_t cursor_offset() const {
        return selection_reversed ? selected_range.start : selected_range.end;
    }
    void set_text(std::string_view text, Host& host);
    void set_placeholder(std::string_view text);
    void empty(Host& host);
    void forget(Host& host);
    void select_all(Host& host);
    void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text, Host& host);
    Utf16Range range_to_utf16(ByteRange range) const;
    ByteRange range_from_utf16(Utf16Range range) const;

    // --- undo and redo
    void restore_edit(bool redo, Host& host);

    // --- caret motion, selection and deletion by keyboard
    size_t next_boundary(size_t offset) const;
    size_t previous_boundary(size_t offset) const;
    std::optional<size_t> vertical(float direction) const;
    void move_to(size_t offset, Host& host);
    void select_to(size_t offset, Host& host);
    void left(Host& host);
    void right(Host& host);
    void home(Host& host);
    void end(Host& host);
    void select_left(Host& host);
    void select_right(Host& host);
    void up(Host& host);
    void down(Host& host);
    void select_up(Host& host);
    void select_down(Host& host);
    void word_left(Host& host);
    void word_right(Host& host);
    void select_word_left(Host& host);
    void select_word_right(Host& host);
    void backspace(Host& host);
    void delete_forward(Host& host);
    void delete_word_left(Host& host);
    void delete_word_right(Host& host);
    void newline(Host& host);
    void submit(Host& host);
    void show_character_palette(Host& host);

    // --- input method
    std::string text_for_range(Utf16Range range, Utf16Range* adjusted) const;
    Utf16Selection selected_text_range() const;
    std::optional<Utf16Range> marked_text_range() const;
    void unmark_text(Host& host);
    void set_selected_text_range(Utf16Range range, Host& host);
    void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                        std::optional<Utf16Range> select, Host& host);
    std::optional<ui::Bounds> bounds_for_range(Utf16Range range, ui::Bounds element) const;
    std::vector<ui::Bounds> selection_bounds_for_range(Utf16Range range, ui::Bounds element) const;
    std::optional<size_t> character_index_for_point(ui::Point point) const;
    size_t utf16_length() const;

    // --- pointer
    size_t index_for_mouse_position(ui::Point point) const;
    void on_mouse_down(ui::Point position, int click_count, bool shift, Host& host);
    void on_mouse_up();
    void on_mouse_move(ui::Point position, Host& host);

    // --- clipboard and dictation
    void copy(Host& host);
    void cut(Host& host);
    // The picture files of a clipboard item that a paste here would read (none in a single-line
    // field, which drops pictures).
    std::vector<std::string> picture_files_to_read(const ClipboardItem& item) const;
    // Pastes an item whose picture files have been read into `files` (by path; missing ones are
    // skipped): pictures go to the owner, else the text is inserted.
    void paste(const ClipboardItem& item, const std::map<std::string, Picture>& files, Host& host);
    // The platform's paste request: the item's text, unaltered.
    void paste_request(const ClipboardItem& item, Host& host);
    void insert_dictation(std::string_view snapshot, std::string_view transcript, Host& host);

    // --- what the paint step stores
    void store_frame(Layout layout, ui::Bounds bounds, float scroll);

    std::shared_ptr<const std::string> content;
    editing::History history;
    std::shared_ptr<const std::string> placeholder;
    ByteRange selected_range;
    bool selection_reversed = false;
    std::optional<ByteRange> marked_range;
    std::optional<Layout> last_layout;
    std::optional<ui::Bounds> last_bounds;
    float scroll_offset = 0;
    bool is_selecting = false;
    bool single_line = false;

private:
    void remember(size_t start, size_t end, std::string_view text, bool marking, Host& host);
    void remove(ByteRange range, Host& host);
    void reset(std::string placeholder_text);
    // The stored layout, when it describes the current content.
    const Layout* current_layout() const;
};

}  // namespace input
