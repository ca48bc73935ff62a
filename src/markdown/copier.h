#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "find/literal.h"
#include "theme/theme.h"
#include "tiles/state.h"
#include "ui/element.h"
#include "ui/entity.h"
#include "ui/focus.h"
#include "ui/scroll.h"

namespace markdown {

// What a wide block (a code block or a table) keeps between frames: its horizontal scroll and
// whether its code wraps. One per block key, in the transcript's shared map.
class BlockState {
public:
    ui::ScrollHandle scroll;
    ui::FocusHandle focus;  // the scroll area's, for the arrow keys while it overflows
    bool wrap = false;
};

using BlockStates = std::map<std::string, ui::Entity<BlockState>>;

// What one pass of drawing Markdown works with: the pane's copy-button state, its selection
// and find highlight, its focus, and the transcript's shared block and tile states.
struct Copier {
    struct Selected {
        std::string key;
        std::size_t start = 0, end = 0;  // start never after end
    };
    std::optional<std::string> copied;  // the key of the button that shows its copied state
    std::optional<Selected> selection;
    ui::FocusHandle focus;
    // Puts the text on the clipboard and shows the key's copied state.
    std::function<void(const std::string& key, const std::string& text)> copy;
    std::shared_ptr<BlockStates> blocks;
    std::optional<find::Matcher> find;  // the find bar's matcher, while it has a usable query
    std::shared_ptr<tiles::State> tiles;

    // The copy button of `key`: "Copy", or "Copied" while this key shows its copied state.
    ui::AnyElement button(const std::string& key, const std::string& text,
                          const Theme& theme) const;
};

}  // namespace markdown
