/*
 * Checks how key notation and Qt key presses become keystrokes, and how a keymap turns a keystroke
 * into actions. Both sources end in the same ui::Keystroke: bindings come from parse, presses from
 * keystroke_from_qt_key, and matches compares the two. Keymap::match then orders the bindings
 * found by how deep their context lies in the list it is given. Actions are built by registered
 * name and compared by type.
 */
#include "ui/keystroke.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/action.h"
#include "ui/keymap.h"

namespace demo_actions {
// The macro's first argument prefixes the registered name, demo::Quit, while the C++ type lives in
// demo_actions.
UI_ACTION(demo, Quit);
UI_ACTION(demo, Escape);
UI_ACTION(demo, ClosePalette);
UI_ACTION(demo, CloseMenu);
UI_ACTION(demo, ZoomIn);
}  // namespace demo_actions

namespace {

using namespace demo_actions;

TEST(Keystroke, ParsesTheNotation) {
    struct Case {
        const char* text;
        std::optional<std::string> canonical;  // nullopt: does not parse
        std::optional<std::string> typed;
    };
    // cmd and ctrl are one modifier here, so ctrl-cmd-space collapses to ctrl-space. A dash after
    // the separator is itself the key, so cmd-- parses, but cmd- has no key and fails. Shift alone
    // keeps a typed character, shift-= giving +, while ctrl or cmd leaves none.
    const Case cases[] = {
        {"cmd-shift-g", "ctrl-shift-g", std::nullopt},
        {"ctrl-tab", "ctrl-tab", std::nullopt},
        {"cmd--", "ctrl--", std::nullopt},
        {"cmd-+", "ctrl-+", std::nullopt},
        {"cmd-=", "ctrl-=", std::nullopt},
        {"escape", "escape", std::nullopt},
        {"shift-enter", "shift-enter", std::nullopt},
        {"ctrl-cmd-space", "ctrl-space", std::nullopt},
        {"alt-shift-left", "alt-shift-left", std::nullopt},
        {"a", "a", "a"},
        {"shift-a", "shift-a", "A"},
        {"shift-=", "shift-=", "+"},
        {"space", "space", " "},
        {"-", "-", "-"},
        {"f12", "f12", std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"cmd-", std::nullopt, std::nullopt},
        {"cmd-K", std::nullopt, std::nullopt},
        {"hyper-k", std::nullopt, std::nullopt},
        {"escap", std::nullopt, std::nullopt},
        {"f0", std::nullopt, std::nullopt},
        {"f25", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<ui::Keystroke> k = ui::Keystroke::parse(c.text);
        // Fatal on disagreement, because the comparisons below dereference both k and canonical.
        ASSERT_EQ(k.has_value(), c.canonical.has_value()) << c.text;
        if (!k) continue;
        EXPECT_EQ(k->text(), *c.canonical) << c.text;
        EXPECT_EQ(k->key_char, c.typed) << c.text;
    }
    EXPECT_EQ(ui::Keystroke::parse("cmd-shift-g")->display(), "Ctrl+Shift+G");
    EXPECT_EQ(ui::Keystroke::parse("escape")->display(), "Esc");
    // Repeated spaces do not make an empty keystroke, but one bad keystroke voids the whole
    // sequence.
    EXPECT_EQ(ui::parse_keystrokes("cmd-k  escape")->size(), 2u);
    EXPECT_FALSE(ui::parse_keystrokes("cmd-k nonsense-x"));
}

TEST(Keystroke, ShiftedSymbolsMatchBothSpellings) {
    const ui::Keystroke typed_plus = *ui::Keystroke::parse("cmd-shift-=");  // what Qt reports...
    ui::Keystroke typed = typed_plus;
    typed.key = "+";  // ...as the key it produced
    for (const char* bound : {"cmd-+", "cmd-shift-=", "cmd-shift-+"})
        EXPECT_TRUE(ui::Keystroke::parse(bound)->matches(typed)) << bound;
    // A binding may leave out shift when its key is already the shifted symbol: cmd-+ matches,
    // cmd-= does not. A missing ctrl or an extra alt still prevents the match.
    for (const char* bound : {"cmd-=", "cmd--", "shift-=", "cmd-alt-+"})
        EXPECT_FALSE(ui::Keystroke::parse(bound)->matches(typed)) << bound;
}

TEST(Actions, AreBuiltByNameAndEqualByType) {
    // These actions carry no data, so an object, a number and null all build the same action.
    for (const nlohmann::json& value :
         {nlohmann::json::object(), nlohmann::json(3), nlohmann::json(nullptr)}) {
        std::unique_ptr<ui::Action> quit = ui::build_action("demo::Quit", value);
        ASSERT_TRUE(quit);
        EXPECT_EQ(quit->name(), "demo::Quit");
        EXPECT_TRUE(*quit == Quit{});
        EXPECT_FALSE(*quit == Escape{});
        EXPECT_TRUE(*quit->boxed_clone() == *quit);
    }
    EXPECT_FALSE(ui::build_action("demo::Nothing", nullptr));
    // The lookup needs the full name with its prefix; the bare type name is unknown.
    EXPECT_FALSE(ui::build_action("Quit", nullptr));
}

TEST(Keymap, ClosestContextWinsAndContextlessComesLast) {
    ui::Keymap keymap;
    keymap.add({
        {"escape", Escape{}},
        {"escape", ClosePalette{}, "Palette"},
        {"escape", CloseMenu{}, "Menu"},
        {"cmd-q", Quit{}},
    });
    const ui::Keystroke escape = *ui::Keystroke::parse("escape");
    struct Case {
        std::vector<std::string> contexts;  // root first
        std::vector<std::string_view> expected;
    };
    // The last context is the innermost. In Palette, Pane, Menu, Text, Menu lies deeper than
    // Palette, so CloseMenu comes first. The binding without a context matches in each case and
    // stays last, although it was added first.
    const Case cases[] = {
        {{}, {"demo::Escape"}},
        {{"Pane"}, {"demo::Escape"}},
        {{"Pane", "Palette"}, {"demo::ClosePalette", "demo::Escape"}},
        {{"Pane", "Menu", "Palette"}, {"demo::ClosePalette", "demo::CloseMenu", "demo::Escape"}},
        {{"Palette", "Pane", "Menu", "Text"},
         {"demo::CloseMenu", "demo::ClosePalette", "demo::Escape"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> got;
        for (const ui::KeyBinding* b : keymap.match(escape, c.contexts))
            got.push_back(b->action->name());
        EXPECT_EQ(got, c.expected) << testing::PrintToString(c.contexts);
    }
    EXPECT_TRUE(keymap.match(*ui::Keystroke::parse("cmd-w"), {}).empty());
    // The reverse lookup, from action to keystroke, gives canonical text, so cmd-q reads back as
    // ctrl-q.
    EXPECT_EQ(keymap.keystroke_for(Quit{})->text(), "ctrl-q");
    EXPECT_FALSE(keymap.keystroke_for(ZoomIn{}));
}

TEST(Keymap, LaterBindingOfTheSameContextWins) {
    ui::Keymap keymap;
    keymap.add({{"cmd-=", ZoomIn{}}, {"cmd-=", Quit{}}});
    auto found = keymap.match(*ui::Keystroke::parse("cmd-="), {});
    // The earlier binding is not dropped by the later one, only moved to second place.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->action->name(), "demo::Quit");
}

TEST(KeymapDeathTest, AFixedKeystrokeThatDoesNotParseStopsTheProgram) {
    // Unlike parse, which returns nullopt, this constructor ends the process. gtest runs the
    // statement in a child process and looks for the text in its error output.
    EXPECT_DEATH(ui::KeyBinding("cmd-nope", Quit{}), "does not parse");
}

}  // namespace

namespace {

TEST(Keystroke, FromQtKeyPresses) {
    // Qt's codes: Control 0x04000000, Shift 0x02000000, Alt 0x08000000.
    constexpr unsigned kCtrl = 0x04000000, kShift = 0x02000000, kAlt = 0x08000000;
    struct Case {
        int key;
        unsigned modifiers;
        const char* text;
        std::optional<std::string> canonical;
        std::optional<std::string> typed;
    };
    // The key comes from the code and not from the text: ctrl turns G into the control character
    // 0x07, yet the row expects g. Qt reports shift-tab as Backtab, which becomes tab with shift
    // kept. Control characters and presses with ctrl leave no typed text.
    const Case cases[] = {
        {0x47, kCtrl | kShift, "\x07", "ctrl-shift-g", std::nullopt},  // Key_G
        {0x2b, kCtrl | kShift, "+", "ctrl-shift-+", std::nullopt},     // Key_Plus
        {0x2d, kCtrl, "-", "ctrl--", std::nullopt},                    // Key_Minus
        {0x01000000, 0, "\x1b", "escape", std::nullopt},               // Key_Escape
        {0x01000004, kShift, "\r", "shift-enter", std::nullopt},       // Key_Return
        {0x01000002, kShift, "", "shift-tab", std::nullopt},           // Key_Backtab
        {0x01000012, kAlt | kShift, "", "alt-shift-left", std::nullopt},
        {0x41, kShift, "A", "shift-a", "A"},
        {0x20, 0, " ", "space", " "},
        {0xe9, 0, "é", std::nullopt, std::nullopt},            // not a key of the notation
        {0x01000020, kShift, "", std::nullopt, std::nullopt},  // Shift alone
    };
    for (const Case& c : cases) {
        auto k = ui::keystroke_from_qt_key(c.key, c.modifiers, c.text);
        ASSERT_EQ(k.has_value(), c.canonical.has_value()) << c.key;
        if (!k) continue;
        EXPECT_EQ(k->text(), *c.canonical) << c.key;
        EXPECT_EQ(k->key_char, c.typed) << c.key;
    }
    // What Qt reports for ctrl-shift-= is what both zoom-in spellings bind.
    auto plus = ui::keystroke_from_qt_key(0x2b, kCtrl | kShift, "+");
    EXPECT_TRUE(ui::Keystroke::parse("cmd-+")->matches(*plus));
    EXPECT_TRUE(ui::Keystroke::parse("cmd-shift-=")->matches(*plus));
}

}  // namespace
