/*
 * Checks the tables that tie keystrokes, action names and menu items together. Keystrokes are
 * matched against the bindings under a given path of key contexts, actions are built from their
 * names, and the menus are flattened into lines of text and compared with the full expected list.
 * Keystrokes are written with cmd in the tests but come back as ctrl, so the expected table texts
 * and menu keys use the Control form.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "input/actions.h"
#include "main/actions.h"
#include "main/keys.h"
#include "main/menus.h"
#include "ui/keymap.h"

using namespace velmora;

namespace {

// The text input's keys and the application's, as start-up binds them.
ui::Keymap keymap() {
    ui::Keymap keys;
    keys.add(input::key_bindings());
    keys.add(app_bindings());
    keys.add(zoom_bindings());
    return keys;
}

// The action a keystroke reaches with these key contexts on the focus path (root first), by
// name; "" when no binding applies.
std::string action_for(const ui::Keymap& keys, const char* typed,
                       const std::vector<std::string>& contexts) {
    auto matches = keys.match(ui::Keystroke::parse_fixed(typed), contexts);
    return matches.empty() ? "" : std::string(matches.front()->action->name());
}

}  // namespace

TEST(Keys, EveryBindingReachesItsAction) {
    struct Case {
        const char* typed;
        // The path runs from the root to the focused element, so the last entry is the innermost
        // context.
        std::vector<std::string> contexts;
        const char* action;
    };
    // The palette and the text input both sit inside the Velmora context, so bindings for the pane
    // can still match there: cmd-shift-g in the input reaches FindPrevious.
    const std::vector<std::string> outside = {}, pane = {"Velmora"},
                                   palette = {"Velmora", "Palette"},
                                   input = {"Velmora", "TextInput"};
    // The same key appears under several paths to pin down which binding wins: escape closes the
    // palette inside it and is the general Escape elsewhere, and cmd-c copies from the text input
    // when that has the focus but copies the selection otherwise.
    const Case cases[] = {
        {"cmd-q", outside, "velmora::Quit"},
        {"cmd-n", outside, "velmora::NewThread"},
        {"cmd-d", pane, "velmora::ToggleSplit"},
        {"cmd-b", pane, "velmora::ToggleRailLabels"},
        {"ctrl-tab", pane, "velmora::FocusPeer"},
        {"cmd-f", pane, "velmora::FindInThread"},
        {"cmd-g", pane, "velmora::FindNext"},
        {"cmd-shift-g", pane, "velmora::FindPrevious"},
        {"cmd-shift-g", input, "velmora::FindPrevious"},
        {"escape", pane, "velmora::Escape"},
        {"escape", outside, "velmora::Escape"},
        {"escape", palette, "velmora::ClosePalette"},
        {"cmd-k", palette, "velmora::Palette"},
        {"cmd-c", pane, "velmora::CopySelection"},
        {"cmd-c", outside, "velmora::CopySelection"},
        {"cmd-c", input, "text_input::Copy"},
        {"cmd-1", pane, "velmora::Agent1"},
        {"cmd-5", outside, "velmora::Agent5"},
        {"cmd-9", input, "velmora::Agent9"},
        {"cmd-=", outside, "velmora::ZoomIn"},
        {"cmd-+", pane, "velmora::ZoomIn"},
        {"cmd-shift-=", pane, "velmora::ZoomIn"},
        {"cmd--", pane, "velmora::ZoomOut"},
        {"cmd-0", pane, "velmora::ResetZoom"},
        // Keys of the account pane do nothing outside it.
        {"cmd-d", outside, ""},
        {"cmd-b", outside, ""},
        {"ctrl-tab", outside, ""},
        {"cmd-f", outside, ""},
        {"cmd-g", outside, ""},
        {"cmd-shift-g", outside, ""},
        {"cmd-x", pane, ""},
    };
    const ui::Keymap keys = keymap();
    for (const Case& c : cases) {
        // Only for the failure message; the match itself uses the contexts as a list.
        std::string where;
        for (const auto& context : c.contexts) where += context + " ";
        EXPECT_EQ(action_for(keys, c.typed, c.contexts), c.action) << c.typed << " in " << where;
    }
}

TEST(Keys, TablesInRegistrationOrder) {
    std::vector<std::string> app;
    // Each binding becomes one string of keystroke, action and context, with a dash for a binding
    // that applies without any context.
    for (const ui::KeyBinding& b : app_bindings())
        app.push_back(b.keystroke.text() + " " + std::string(b.action->name()) + " " +
                      b.key_context.value_or("-"));
    // The count and the positions below are fixed, so adding or moving a binding means changing
    // them here too. Index 11 is the twelfth entry.
    EXPECT_EQ(app.size(), 21u);
    EXPECT_EQ(app.front(), "ctrl-q velmora::Quit -");
    EXPECT_EQ(app[11], "escape velmora::ClosePalette Palette");
    EXPECT_EQ(app.back(), "ctrl-9 velmora::Agent9 -");

    std::vector<std::string> zoom;
    for (const ui::KeyBinding& b : zoom_bindings())
        zoom.push_back(b.keystroke.text() + " " + std::string(b.action->name()));
    // ZoomIn has three bindings, for =, + and shift with =. The first one is what the menu test
    // expects beside Zoom In, so the order here shows in the menu.
    EXPECT_EQ(zoom,
              (std::vector<std::string>{"ctrl-= velmora::ZoomIn", "ctrl-+ velmora::ZoomIn",
                                        "ctrl-shift-= velmora::ZoomIn", "ctrl-- velmora::ZoomOut",
                                        "ctrl-0 velmora::ResetZoom"}));
}

TEST(Actions, BuiltByNameFromAnyJson) {
    // An object, a number, null, a string and an array: the value has no effect on an action
    // without fields, and none of these kinds may make the building fail.
    const nlohmann::json values[] = {nlohmann::json::object({{"a", 1}}), 7, nullptr, "text",
                                     nlohmann::json::array({1, 2})};
    for (const auto& value : values) {
        auto stop = ui::build_action("velmora::Stop", value);
        // Stops the test when nothing was built, because the lines below dereference the result.
        ASSERT_TRUE(stop) << value.dump();
        EXPECT_EQ(stop->name(), "velmora::Stop");
        // Actions are compared through their base type, so equality has to look at the concrete
        // type: a Stop equals another Stop but not a Quit.
        EXPECT_TRUE(*stop == Stop{}) << value.dump();
        EXPECT_FALSE(*stop == Quit{}) << value.dump();
        // The copy is a separate object, yet must still compare equal to the one it came from.
        EXPECT_TRUE(*stop->boxed_clone() == *stop);
    }
    // A new action has to be added to this list by hand to be covered; nothing here finds
    // registered names by itself.
    const char* names[] = {"velmora::Quit",          "velmora::OpenSettings",
                           "velmora::NewThread",     "velmora::Palette",
                           "velmora::ClosePalette",  "velmora::FindInThread",
                           "velmora::FindNext",      "velmora::FindPrevious",
                           "velmora::CopySelection", "velmora::ToggleRailLabels",
                           "velmora::ToggleSplit",   "velmora::FocusPeer",
                           "velmora::GoHome",        "velmora::GoInbox",
                           "velmora::GoThreads",     "velmora::GoMemory",
                           "velmora::GoRoutines",    "velmora::ZoomIn",
                           "velmora::ZoomOut",       "velmora::ResetZoom",
                           "velmora::Stop",          "velmora::Escape",
                           "velmora::Agent1",        "velmora::Agent2",
                           "velmora::Agent3",        "velmora::Agent4",
                           "velmora::Agent5",        "velmora::Agent6",
                           "velmora::Agent7",        "velmora::Agent8",
                           "velmora::Agent9"};
    for (const char* name : names) {
        auto action = ui::build_action(name, nullptr);
        ASSERT_TRUE(action) << name;
        EXPECT_EQ(action->name(), name);
    }
    // An unknown name gives an empty result instead of an error.
    EXPECT_FALSE(ui::build_action("velmora::Missing", nullptr));
    // The namespace is part of the name, so Stop alone is not found although velmora::Stop is.
    EXPECT_FALSE(ui::build_action("Stop", nullptr));
}
TEST(Menus, FiveMenusWithTheirItemsAndKeys) {
    // Filled by hand and not through keymap(), so that just two of the text input's keys are
    // known.
    ui::Keymap keys;
    keys.add(app_bindings());
    keys.add(zoom_bindings());
    // Undo and Copy therefore show a key in the Edit menu, while Redo, Cut, Paste and Select All
    // show none. Both are bound only in the TextInput context, but the lookup for a menu takes no
    // context and still finds them.
    keys.add({{"cmd-z", input::Undo{}, "TextInput"}, {"cmd-c", input::Copy{}, "TextInput"}});
    // Each line: menu, title, action, system role, shown keystroke.
    std::vector<std::string> lines;
    for (const ui::Menu& menu : menus()) {
        for (const ui::MenuItem& item : menu.items) {
            // Separators are dealt with first, so the lines below read the action only of real
            // items.
            if (item.is_separator()) {
                lines.push_back(menu.name + " | ---");
                continue;
            }
            // Searches the other way round, from the action to its keystroke. Without a binding
            // the result is empty and the line ends after its last bar.
            auto key = keys.keystroke_for(*item.action);
            lines.push_back(
                menu.name + " | " + item.title + " | " + std::string(item.action->name()) + " | " +
                std::to_string(static_cast<int>(item.role)) + " | " + (key ? key->display() : ""));
        }
    }
    using R = ui::SystemRole;
    // Turns the role into its number through the enum, so the expected lines stay right if the
    // enum's values move.
    auto role = [](R r) { return std::to_string(static_cast<int>(r)); };
    const std::string none = role(R::None);
    // The full content of the menus in order, separators included, so any added, dropped or moved
    // item fails the comparison. The dots after titles such as Settings are the single character
    // U+2026; three full stops would not match.
    const std::vector<std::string> expected = {
        "Velmora | Settings\u2026 | velmora::OpenSettings | " + none + " | ",
        "Velmora | ---",
        "Velmora | Quit Velmora | velmora::Quit | " + none + " | Ctrl+Q",
        "File | New Thread | velmora::NewThread | " + none + " | Ctrl+N",
        "File | Go to\u2026 | velmora::Palette | " + none + " | Ctrl+K",
        "Edit | Undo | text_input::Undo | " + role(R::Undo) + " | Ctrl+Z",
        "Edit | Redo | text_input::Redo | " + role(R::Redo) + " | ",
        "Edit | ---",
        "Edit | Cut | text_input::Cut | " + role(R::Cut) + " | ",
        "Edit | Copy | text_input::Copy | " + role(R::Copy) + " | Ctrl+C",
        "Edit | Paste | text_input::Paste | " + role(R::Paste) + " | ",
        "Edit | Select All | text_input::SelectAll | " + role(R::SelectAll) + " | ",
        "Edit | ---",
        "Edit | Find in Thread\u2026 | velmora::FindInThread | " + none + " | Ctrl+F",
        "Edit | Find Next | velmora::FindNext | " + none + " | Ctrl+G",
        "Edit | Find Previous | velmora::FindPrevious | " + none + " | Ctrl+Shift+G",
        "View | Toggle Sidebar Labels | velmora::ToggleRailLabels | " + none + " | Ctrl+B",
        "View | Toggle Split | velmora::ToggleSplit | " + none + " | Ctrl+D",
        "View | Focus Other Chat | velmora::FocusPeer | " + none + " | Ctrl+Tab",
        "View | Home | velmora::GoHome | " + none + " | ",
        "View | Inbox | velmora::GoInbox | " + none + " | ",
        "View | Threads | velmora::GoThreads | " + none + " | ",
        "View | Memory | velmora::GoMemory | " + none + " | ",
        "View | Routines | velmora::GoRoutines | " + none + " | ",
        "View | ---",
        "View | Zoom In | velmora::ZoomIn | " + none + " | Ctrl+=",
        "View | Zoom Out | velmora::ZoomOut | " + none + " | Ctrl+-",
        "View | Actual Size | velmora::ResetZoom | " + none + " | Ctrl+0",
        "Agent | Stop | velmora::Stop | " + none + " | ",
    };
    EXPECT_EQ(lines, expected);
}
