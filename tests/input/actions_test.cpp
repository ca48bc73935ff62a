/*
 * Checks the text field's actions from both ends: built by name, as from stored data, and reached
 * through key bindings. The binding table is compared entry by entry with the expected one, and a
 * keymap then shows which binding wins when two share a keystroke. The context name "TextInput"
 * ties the last two together, as it limits the field's bindings to places inside a field.
 */
#include "input/actions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

// These actions carry no data, so null, a number and an object each build the same Submit, which
// compares equal by type and differs from Newline.
TEST(TextInputActions, AreBuiltByNameFromAnyValue) {
    for (const auto& value : {nlohmann::json(), nlohmann::json(7), nlohmann::json::object()}) {
        auto built = ui::build_action("text_input::Submit", value);
        ASSERT_TRUE(built);
        EXPECT_TRUE(*built == input::Submit{});
        EXPECT_FALSE(*built == input::Newline{});
        EXPECT_EQ(built->name(), "text_input::Submit");
    }
    EXPECT_TRUE(ui::build_action("text_input::ShowCharacterPalette", nullptr));
}

// The order counts as well as the content, because entries are compared by index; a new binding
// needs its row at the same place here.
TEST(TextInputActions, BindingsTable) {
    struct Case {
        const char* keystroke;
        const char* action;
    };
    const Case cases[] = {
        {"cmd-z", "text_input::Undo"},
        {"cmd-shift-z", "text_input::Redo"},
        {"alt-left", "text_input::WordLeft"},
        {"alt-right", "text_input::WordRight"},
        {"alt-shift-left", "text_input::SelectWordLeft"},
        {"alt-shift-right", "text_input::SelectWordRight"},
        {"alt-backspace", "text_input::DeleteWordLeft"},
        {"alt-delete", "text_input::DeleteWordRight"},
        {"backspace", "text_input::Backspace"},
        {"delete", "text_input::Delete"},
        {"left", "text_input::Left"},
        {"right", "text_input::Right"},
        {"shift-left", "text_input::SelectLeft"},
        {"shift-right", "text_input::SelectRight"},
        {"cmd-a", "text_input::SelectAll"},
        {"cmd-v", "text_input::Paste"},
        {"cmd-c", "text_input::Copy"},
        {"cmd-x", "text_input::Cut"},
        {"home", "text_input::Home"},
        {"end", "text_input::End"},
        {"enter", "text_input::Submit"},
        {"shift-enter", "text_input::Newline"},
        {"up", "text_input::Up"},
        {"down", "text_input::Down"},
        {"shift-up", "text_input::SelectUp"},
        {"shift-down", "text_input::SelectDown"},
        {"ctrl-cmd-space", "text_input::ShowCharacterPalette"},
    };
    const auto bindings = input::key_bindings();
    // Has to stop the test on a mismatch, since the loop indexes cases by the size of bindings.
    ASSERT_EQ(bindings.size(), std::size(cases));
    for (size_t i = 0; i < bindings.size(); ++i) {
        EXPECT_EQ(bindings[i].keystroke, ui::Keystroke::parse_fixed(cases[i].keystroke)) << i;
        EXPECT_EQ(bindings[i].action->name(), cases[i].action) << i;
        EXPECT_EQ(bindings[i].key_context, "TextInput") << i;
    }
}

namespace {
UI_ACTION(test, AppCopy);
}  // namespace

// The application's cmd-c has no context and matches anywhere. Inside a field both bindings apply
// and the field's must come first; outside, its context is absent and one match remains.
TEST(TextInputActions, TheInputsContextWinsOverAnApplicationWideBinding) {
    ui::Keymap keymap;
    keymap.add({{"cmd-c", AppCopy{}}});
    keymap.add(input::key_bindings());
    const auto typed = ui::Keystroke::parse_fixed("cmd-c");
    auto inside = keymap.match(typed, {"Velmora", "TextInput"});
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(inside.front()->action->name(), "text_input::Copy");
    auto outside = keymap.match(typed, {"Velmora"});
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside.front()->action->name(), "test::AppCopy");
}
