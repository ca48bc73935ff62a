/*
 * Keeps bindings in the order they were added and finds them by scanning the list. Matching ranks
 * the bindings that fit a typed keystroke, while keystroke_for goes from an action back to a
 * keystroke. The pointers match returns lead into bindings_, so a later add can invalidate them.
 */
#include "ui/keymap.h"

#include <algorithm>

namespace ui {

void Keymap::add(std::vector<KeyBinding> bindings) {
    for (KeyBinding& b : bindings) bindings_.push_back(std::move(b));
}

std::vector<const KeyBinding*> Keymap::match(const Keystroke& typed,
                                             const std::vector<std::string>& contexts) const {
    struct Candidate {
        const KeyBinding* binding;
        int depth;  // index of the closest element with the context; -1 for none
        size_t order;
    };
    std::vector<Candidate> found;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const KeyBinding& b = bindings_[i];
        if (!b.keystroke.matches(typed)) continue;
        int depth = -1;
        if (b.key_context) {
            // Searching from the back finds the deepest element when a context occurs twice. With
            // three contexts, a hit on the last gives 3 - 0 - 1 = 2, and on the root 0.
            auto it = std::find(contexts.rbegin(), contexts.rend(), *b.key_context);
            if (it == contexts.rend()) continue;
            depth = static_cast<int>(contexts.rend() - it) - 1;
        }
        found.push_back({&b, depth, i});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.order > b.order;
    });
    std::vector<const KeyBinding*> out;
    for (const Candidate& c : found) out.push_back(c.binding);
    return out;
}

std::optional<Keystroke> Keymap::keystroke_for(const Action& action) const {
    // The earliest binding wins here, whereas match prefers the later of two equals.
    for (const KeyBinding& b : bindings_)
        if (*b.action == action) return b.keystroke;
    return std::nullopt;
}

}  // namespace ui
