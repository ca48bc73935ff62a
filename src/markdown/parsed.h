#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/focus.h"

namespace markdown {

struct Block;
using Blocks = std::shared_ptr<const std::vector<Block>>;

// A pane's cache of parsed messages, by text length and hash. It is only ever emptied whole.
class Parsed {
public:
    bool empty() const { return entries_.empty(); }
    void clear() { entries_.clear(); }

    mutable std::map<std::pair<std::size_t, std::uint64_t>, Blocks> entries_;
};

// The application-wide selection of rendered Markdown: the key of the text it lies in and its
// byte range there, while a selection exists.
struct Selection {
    std::optional<std::string> key;
    std::pair<std::size_t, std::size_t> range{0, 0};
    bool dragging = false;
    // The text the selection lies in, and where it was started and where it ends now, as byte
    // offsets into that text; the text is absent while nothing is selected.
    std::optional<std::string> text;
    std::size_t anchor = 0;
    std::size_t head = 0;

    bool holds() const { return text.has_value(); }
    void clear() {
        key.reset();
        range = {0, 0};
        dragging = false;
        text.reset();
        anchor = head = 0;
    }
};

// The selected bytes to copy: nothing for an empty selection, the empty text when the range
// leaves the text or cuts a character in two.
std::optional<std::string> selected_text(const Selection& selection);

// What copy buttons and selectable Markdown of one pane's transcript need to draw and copy.
struct Copier {
    std::optional<std::string> copied;  // the key of the button that shows its copied state
    std::optional<std::string> selection_key;
    std::pair<std::size_t, std::size_t> selection{0, 0};  // start never after end
    ui::FocusHandle focus;
    // Puts the text on the clipboard and shows the key's copied state.
    std::function<void(const std::string& key, const std::string& text)> copy;
};

}  // namespace markdown
