/*
 * Pairs keystrokes with the program's commands and gives them to the framework as two separate
 * batches. The zoom bindings are derived from the small table of keys and steps, so a new zoom key
 * needs a row there and no other change. The zoom commands are answered here for the whole
 * application; handlers for the other commands are not registered here.
 */
#include "main/keys.h"

#include <array>

#include "main/actions.h"
#include "ui/app.h"
#include "zoom/zoom.h"

using namespace velmora;

std::vector<ui::KeyBinding> app_bindings() {
    return {
        {"cmd-q", Quit{}},
        {"cmd-n", NewThread{}},
        {"cmd-d", ToggleSplit{}, "Velmora"},
        {"cmd-b", ToggleRailLabels{}, "Velmora"},
        {"ctrl-tab", FocusPeer{}, "Velmora"},
        {"cmd-f", FindInThread{}, "Velmora"},
        {"cmd-g", FindNext{}, "Velmora"},
        {"cmd-shift-g", FindPrevious{}, "Velmora"},
        {"escape", Escape{}},
        {"cmd-k", Palette{}},
        {"cmd-c", CopySelection{}},
        {"escape", ClosePalette{}, "Palette"},
        {"cmd-1", Agent1{}},
        {"cmd-2", Agent2{}},
        {"cmd-3", Agent3{}},
        {"cmd-4", Agent4{}},
        {"cmd-5", Agent5{}},
        {"cmd-6", Agent6{}},
        {"cmd-7", Agent7{}},
        {"cmd-8", Agent8{}},
        {"cmd-9", Agent9{}},
    };
}

std::span<const ZoomKey> zoom_keys() {
    // Static storage keeps the returned span valid after the call.
    static constexpr std::array<ZoomKey, 5> kKeys{{
        {"cmd-=", 1},
        {"cmd-+", 1},
        {"cmd-shift-=", 1},
        {"cmd--", -1},
        {"cmd-0", 0},
    }};
    return kKeys;
}

std::vector<ui::KeyBinding> zoom_bindings() {
    std::vector<ui::KeyBinding> bindings;
    for (const ZoomKey& key : zoom_keys()) {
        // "cmd-=" with step 1 gives ZoomIn and "cmd--" with -1 gives ZoomOut; "cmd-0" with 0 falls
        // through to ResetZoom.
        if (key.step == 1)
            bindings.emplace_back(key.keystroke, ZoomIn{});
        else if (key.step == -1)
            bindings.emplace_back(key.keystroke, ZoomOut{});
        else
            bindings.emplace_back(key.keystroke, ResetZoom{});
    }
    return bindings;
}

void bind_app_keys(ui::App& cx) { cx.bind_keys(app_bindings()); }

void bind_zoom_keys(ui::App& cx) { cx.bind_keys(zoom_bindings()); }

// The numbers passed on follow the same convention as the key table's steps, with 0 for actual
// size.
void handle_zoom_actions(ui::App& cx) {
    cx.on_action<ZoomIn>([](const ZoomIn&, ui::App& cx) { zoom::change(1, cx); });
    cx.on_action<ZoomOut>([](const ZoomOut&, ui::App& cx) { zoom::change(-1, cx); });
    cx.on_action<ResetZoom>([](const ResetZoom&, ui::App& cx) { zoom::change(0, cx); });
}
