/*
 * Drives text fields through a real window with simulated keys, clicks, pastes and input-method
 * events. A fixture opens a window on a form with two fields, and the form counts the events and
 * actions that reach it. The tests then read the field's state, those counts and the shapes or
 * pixels of the last frame. Pending work has to run before a result is read, because edits reach
 * the drawn frame and the owner through it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "embedded_assets_fonts.h"
#include "input/actions.h"
#include "input/text_input.h"
#include "platform/image/image.h"
#include "support/temp_dir.h"
#include "theme/theme.h"
#include "ui/clipboard.h"
#include "ui/context.h"
#include "ui/div.h"
#include "ui/frame.h"
#include "ui/image.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

using input::TextInput;

namespace {

// The form sets this as its line height, so expected heights and scroll offsets are whole
// multiples of it.
constexpr float kLine = 20;
constexpr float kWidth = 300;

// A view that owns two text fields, the way every owner of one does.
struct Form {
    ui::Entity<TextInput> input;
    ui::Entity<TextInput> other;
    // The first two count events from the field input alone. The last two count actions that
    // bubble up to the form's own element.
    int changed = 0, submitted = 0, newlines = 0, ups = 0;
    // One entry for each paste event, holding all the pictures that came with it.
    std::vector<std::vector<input::Picture>> pasted;
    // Held by the form so that its handlers last as long as it does.
    std::vector<ui::Subscription> subscriptions;

    static ui::Entity<Form> create(ui::App& app) {
        return app.new_entity<Form>([](ui::Context<Form>& cx) {
            // The form is a local that is returned from here, so the handlers use the Form they
            // are handed and capture nothing.
            Form form{TextInput::create(cx, "Message"), TextInput::create(cx, "Search")};
            form.subscriptions.push_back(
                cx.subscribe(form.input, [](Form& f, ui::Entity<TextInput>, const input::Changed&,
                                            ui::Context<Form>&) { ++f.changed; }));
            form.subscriptions.push_back(
                cx.subscribe(form.input, [](Form& f, ui::Entity<TextInput>, const input::Submitted&,
                                            ui::Context<Form>&) { ++f.submitted; }));
            form.subscriptions.push_back(cx.subscribe(
                form.input, [](Form& f, ui::Entity<TextInput>, const input::PastedImages& e,
                               ui::Context<Form>&) { f.pasted.push_back(e.pictures); }));
            return form;
        });
    }

    // Each field is rendered inside an update of its own entity, so it draws with its own context.
    // The listeners sit on the element around both fields and see Newline or Up only when the
    // focused field lets it through. The ids are what the tests click and measure.
    ui::AnyElement render(ui::Window& window, ui::Context<Form>& cx) {
        auto field = [&](const ui::Entity<TextInput>& input) {
            return input.update(
                cx, [&](TextInput& t, ui::Context<TextInput>& c) { return t.render(window, c); });
        };
        return ui::div()
            .flex_col()
            .gap(ui::px(10))
            .w(ui::px(kWidth))
            .font_family("Libre Franklin")
            .text_size(ui::px(16))
            .line_height(ui::px(kLine))
            .text_color(ui::hsla(0, 0, 0.1f))
            .on_action<input::Newline>(cx.listener([](Form& f, const input::Newline&, ui::Window&,
                                                      ui::Context<Form>&) { ++f.newlines; }))
            .on_action<input::Up>(cx.listener(
                [](Form& f, const input::Up&, ui::Window&, ui::Context<Form>&) { ++f.ups; }))
            .child(ui::div().id("form-input").child(field(input)))
            .child(ui::div().id("form-other").child(field(other)));
    }
};

// Sets up everything a field needs to be typed into, and offers helpers that read the last drawn
// frame. Each test gets a fresh context, form and window.
class TextInputView : public ::testing::Test {
protected:
    TextInputView() : form(make_form()) {
        // The window's root is the entity already stored in form, so what a test reads is what is
        // drawn.
        window = &cx.open_window({400, 300}, [&](ui::Window&, ui::App&) { return form; });
    }

    // Runs while the members are still being initialised, before there is a window. Fonts, theme
    // and key bindings go in first, so that the form can be drawn and its keys work from the first
    // frame.
    ui::Entity<Form> make_form() {
        std::vector<std::span<const uint8_t>> fonts;
        for (const auto& name : assets::fonts::names()) {
            auto bytes = assets::fonts::find(name);
            fonts.emplace_back(bytes->data(), bytes->size());
        }
        EXPECT_FALSE(cx.text_system().add_fonts(fonts));
        cx.set_global(Theme::light());
        input::bind_keys(cx);
        return Form::create(cx);
    }

    ui::Entity<TextInput> input() { return form.read(cx).input; }
    ui::Entity<TextInput> other() { return form.read(cx).other; }
    const TextInput& field() { return input().read(cx); }
    // Runs the pending work after the change, so the frame and the bounds a test reads next belong
    // to the new text.
    void set_text(const ui::Entity<TextInput>& e, const std::string& text) {
        e.update(cx,
                 [&](TextInput& t, ui::Context<TextInput>& c) { t.set_text(text, *window, c); });
        cx.run_until_parked();
    }
    // The caret drawn in the last frame: a quad 2 px wide in the theme's text colour.
    std::vector<ui::Bounds> carets() {
        std::vector<ui::Bounds> found;
        for (const auto& p : window->last_frame()->scene().primitives) {
            const auto* quad = std::get_if<ui::QuadPrimitive>(&p.shape);
            if (quad && quad->bounds.size.width == 2 && quad->background == Theme::light().text)
                found.push_back(quad->bounds);
        }
        return found;
    }
    // Counts rectangles, not characters: a selection within one row gives 1 however long it is.
    size_t selection_quads() {
        size_t n = 0;
        for (const auto& p : window->last_frame()->scene().primitives) {
            const auto* quad = std::get_if<ui::QuadPrimitive>(&p.shape);
            if (quad && quad->background == Theme::light().selection) ++n;
        }
        return n;
    }
    // Looked up again on each call, because the field's height follows its text.
    ui::Bounds field_bounds() { return *window->bounds_of("form-input"); }
    // Whether the last frame draws a line under the text between x0 and x1 on the field's first
    // line: a pixel row dark almost all the way across, as no run of glyphs is.
    bool underlined(float x0, float x1) {
        // Works on real pixels by saving the frame as a PNG and decoding it. A failed save or
        // decode also gives false.
        testing_support::TempDir dir;
        const auto path = (dir.path() / "frame.png").string();
        if (!cx.save_png(*window, path)) return false;
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> png{std::istreambuf_iterator<char>(in), {}};
        const auto decoded = platform::decode_image(png);
        if (!decoded) return false;
        const auto& image = *decoded.image;
        const ui::Bounds b = field_bounds();
        // One pixel is left off at each end, so a partly covered edge does not count against the
        // line.
        const int left = static_cast<int>(x0) + 1, right = static_cast<int>(x1) - 1;
        for (int y = static_cast<int>(b.origin.y); y < static_cast<int>(b.origin.y + kLine); ++y) {
            int dark = 0;
            for (int x = left; x < right; ++x) {
                // Pixels are stored row by row with four bytes each: in an image 400 wide, x 3 on
                // row 2 starts at byte (2 * 400 + 3) * 4 = 3212.
                const size_t at = (static_cast<size_t>(y) * image.width + x) * 4;
                if (image.rgba[at] < 128 && image.rgba[at + 1] < 128) ++dark;
            }
            // Nine tenths must be dark, so a span of 50 pixels needs 45. Without the first check
            // an empty span would pass, as 0 >= 0.
            if (right > left && dark >= (right - left) * 9 / 10) return true;
        }
        return false;
    }
    void focus_field() { cx.click(*window, "form-input"); }

    // Declared before form because members are built in declaration order and make_form() uses it.
    // They are destroyed in reverse, so the form's handle goes before the context.
    ui::TestAppContext cx;
    ui::Entity<Form> form;
    ui::Window* window = nullptr;
};

}  // namespace

TEST_F(TextInputView, TypingGoesIntoTheFocusedInput) {
    focus_field();
    cx.simulate_input(*window, "Hello");
    cx.simulate_keystrokes(*window, "space w o r l d");
    EXPECT_EQ(field().text(), "Hello world");
    // "Hello" arrives as one input and one change; the space and five letters are a keystroke
    // each, which makes 7.
    EXPECT_EQ(form.read(cx).changed, 7);
    EXPECT_TRUE(window->has_text("Hello world"));
    EXPECT_TRUE(window->has_text("Search"));  // the other field shows its placeholder
    EXPECT_EQ(form.read(cx).other.read(cx).text(), "");
}

TEST_F(TextInputView, KeysEditTheFocusedInput) {
    // Each case starts from "hello world" with the caret at its end, byte 11. For "left left
    // delete" the caret goes to 9 and the "l" after it is removed, leaving "hello word". In the
    // undo case one undo brings back one of the two deleted letters, so each backspace is a step
    // of its own.
    struct Case {
        const char* name;
        const char* keys;
        const char* text;
        size_t caret;
    };
    const Case cases[] = {
        {"backspace", "backspace", "hello worl", 10},
        {"left and delete", "left left delete", "hello word", 9},
        {"select a word backwards and delete it", "alt-shift-left backspace", "hello ", 6},
        {"delete a word", "alt-backspace", "hello ", 6},
        {"home and type", "home x", "xhello world", 1},
        {"select all and type", "cmd-a x", "x", 1},
        {"newline", "shift-enter", "hello world\n", 12},
        {"undo", "backspace backspace cmd-z", "hello worl", 10},
        {"undo and redo", "x cmd-z cmd-shift-z", "hello worldx", 12},
        {"enter submits and types nothing", "enter", "hello world", 11},
        {"cut and paste back", "alt-shift-left cmd-x home cmd-v", "worldhello ", 5},
    };
    // One click is enough for all the cases, since replacing the text leaves the focus where it
    // is.
    focus_field();
    for (const auto& c : cases) {
        set_text(input(), "hello world");
        cx.simulate_keystrokes(*window, c.keys);
        EXPECT_EQ(field().text(), c.text) << c.name;
        EXPECT_EQ(field().cursor_offset(), c.caret) << c.name;
    }
    // Counted over all the cases: plain enter submits once, and shift-enter adds a newline without
    // submitting.
    EXPECT_EQ(form.read(cx).submitted, 1);
}

TEST_F(TextInputView, CopyTakesTheInputsSelection) {
    focus_field();
    set_text(input(), "hello world");
    // From the end of the text this selects back to the start of the last word, bytes 6 to 11.
    cx.simulate_keystrokes(*window, "alt-shift-left cmd-c");
    EXPECT_EQ(cx.test_services().clipboard, "world");
    EXPECT_EQ(field().text(), "hello world");
}

TEST_F(TextInputView, SingleLineFieldsHandUpDownAndShiftEnterToTheirOwner) {
    other().update(cx, [](TextInput& t, ui::Context<TextInput>&) { t.single_line = true; });
    set_text(other(), "one");
    cx.click(*window, "form-other");
    cx.test_services().write_clipboard("a\nb");
    // Down must leave the caret at the end too, or the paste would land elsewhere. The newline in
    // the pasted text becomes a space, so "one" turns into "onea b".
    cx.simulate_keystrokes(*window, "end shift-enter up down cmd-v");
    EXPECT_EQ(other().read(cx).text(), "onea b");
    EXPECT_EQ(form.read(cx).newlines, 1);
    EXPECT_EQ(form.read(cx).ups, 1);

    focus_field();  // a multi-line field keeps them
    cx.simulate_keystrokes(*window, "shift-enter up");
    EXPECT_EQ(field().text(), "\n");
    // The counts stay at 1 from the first half, which shows that the multi-line field used both
    // keys itself.
    EXPECT_EQ(form.read(cx).newlines, 1);
    EXPECT_EQ(form.read(cx).ups, 1);
}

TEST_F(TextInputView, TheCaretShowsOnlyInTheFocusedInput) {
    // Nothing has been clicked yet, so neither field has the focus.
    EXPECT_TRUE(carets().empty());
    EXPECT_TRUE(window->has_text("Message"));
    focus_field();
    const ui::Bounds field = field_bounds();
    auto shown = carets();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].origin.x, field.origin.x);  // the placeholder's caret at the left edge
    EXPECT_EQ(shown[0].size.height, kLine);
    cx.simulate_input(*window, "abc");
    // Carets are copied out of a frame, so they have to be collected again after each input.
    shown = carets();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(shown[0].origin.x, field.origin.x);
    cx.simulate_keystrokes(*window, "shift-left");
    EXPECT_TRUE(carets().empty());  // a selection instead
    EXPECT_EQ(selection_quads(), 1u);
    cx.click(*window, "form-other");
    EXPECT_EQ(carets().size(), 1u);    // the other input's caret
    EXPECT_EQ(selection_quads(), 1u);  // the first keeps its selection without a caret
}

TEST_F(TextInputView, GrowsFromOneToFiveLinesAndShrinksBack) {
    focus_field();
    struct Case {
        std::string text;
        float height;
    };
    const Case cases[] = {
        {"", kLine},
        {"one line", kLine},
        {"two\nlines", 2 * kLine},
        {"a\nb\nc\nd\ne", 5 * kLine},
        {"a\nb\nc\nd\ne\nf\ng", 5 * kLine},
        {std::string(400, 'w'), 5 * kLine},  // wraps
        {"back to one", kLine},
    };
    // The cases run in order on one field, so the last one also checks the way back from five rows
    // to one. The run of 400 letters has no spaces and must be broken inside the word.
    for (const auto& c : cases) {
        set_text(input(), c.text);
        EXPECT_EQ(field_bounds().size.height, c.height) << c.text;
    }
}

TEST_F(TextInputView, ScrollsToKeepTheCaretInView) {
    focus_field();
    set_text(input(), "a\nb\nc\nd\ne\nf\ng");  // seven lines in five
    // The caret is on the seventh row, so the first two rows are scrolled away: 2 * 20 = 40.
    EXPECT_EQ(field().scroll_offset, 2 * kLine);
    // This goes to the start of the whole text, not of the row, which brings the first row back
    // into view.
    cx.simulate_keystrokes(*window, "home");
    EXPECT_EQ(field().scroll_offset, 0);
    cx.simulate_keystrokes(*window, "down down down down down");
    // Five rows of a letter and a newline are 10 bytes, so the caret is before "f" on the sixth
    // row. Scrolling by one row is just enough to show it.
    EXPECT_EQ(field().cursor_offset(), 10u);
    EXPECT_EQ(field().scroll_offset, kLine);
}

TEST_F(TextInputView, ClicksAndDragsSelect) {
    set_text(input(), "hello world");
    const ui::Bounds b = field_bounds();
    // The middle of the first row, so small differences in layout do not move a click to another
    // row.
    const float y = b.origin.y + kLine / 2;
    cx.click(*window, {b.origin.x + 1, y});
    EXPECT_EQ(field().selected_range, (input::ByteRange{0, 0}));
    cx.click(*window, {b.right() - 1, y});
    EXPECT_EQ(field().selected_range, (input::ByteRange{11, 11}));

    // The last value is the click count: 2 selects the word under the pointer and 3 the whole
    // line.
    window->mouse_down({{b.origin.x + 5, y}, ui::MouseButton::Left, {}, 2});
    window->mouse_up({{b.origin.x + 5, y}, ui::MouseButton::Left, {}, 2});
    cx.run_until_parked();
    EXPECT_EQ(field().selected_range, (input::ByteRange{0, 5}));
    window->mouse_down({{b.origin.x + 5, y}, ui::MouseButton::Left, {}, 3});
    window->mouse_up({{b.origin.x + 5, y}, ui::MouseButton::Left, {}, 3});
    cx.run_until_parked();
    EXPECT_EQ(field().selected_range, (input::ByteRange{0, 11}));

    // Leaves the caret at byte 11, which is the fixed end that the shift-click below extends from.
    cx.click(*window, {b.right() - 1, y});
    window->mouse_down({{b.origin.x + 1, y}, ui::MouseButton::Left, {.shift = true}, 1});
    // Released without shift: the selection was made on the press, and letting go must not change
    // it.
    window->mouse_up({{b.origin.x + 1, y}, ui::MouseButton::Left, {}, 1});
    cx.run_until_parked();
    EXPECT_EQ(field().selected_range, (input::ByteRange{0, 11}));  // back from the caret
    EXPECT_TRUE(field().selection_reversed);

    // A right click neither moves the caret nor selects.
    cx.click(*window, {b.right() - 1, y});
    window->mouse_down({{b.origin.x + 1, y}, ui::MouseButton::Right, {}, 1});
    window->mouse_up({{b.origin.x + 1, y}, ui::MouseButton::Right, {}, 1});
    cx.run_until_parked();
    // Still the caret from the left click just before, at the end of the text.
    EXPECT_EQ(field().selected_range, (input::ByteRange{11, 11}));

    cx.drag(*window, {b.origin.x + 1, y}, {b.right() - 1, y});
    EXPECT_EQ(field().selected_range, (input::ByteRange{0, 11}));

    // Press inside, leave the input and release outside: later moves over it change nothing.
    window->mouse_down({{b.right() - 1, y}, ui::MouseButton::Left, {}, 1});
    window->mouse_move({{b.right() + 50, y + 200}, ui::MouseButton::Left, {}});
    window->mouse_up({{b.right() + 50, y + 200}, ui::MouseButton::Left, {}, 1});
    cx.run_until_parked();
    // If the release outside were missed, the next move would stretch the selection to the start
    // and give 0 to 11.
    EXPECT_FALSE(field().is_selecting);
    cx.move_mouse(*window, {b.origin.x + 1, y});
    EXPECT_EQ(field().selected_range, (input::ByteRange{11, 11}));
}

TEST_F(TextInputView, DrawsSelectionCompositionAndPlaceholder) {
    focus_field();
    set_text(input(), "Draft a reply to the agent\nabout the new plan");
    // Puts a composition and a separate selection into the same frame, which typing alone would
    // not do. With no range given, the marked text goes in at the caret, so the caret is moved to
    // the end first. The selection is then set directly, which leaves the marked range as it is.
    input().update(cx, [](TextInput& t, ui::Context<TextInput>& c) {
        input::ViewHost host(nullptr, c);
        t.move_to(t.text().size(), host);
        t.replace_and_mark_text_in_range(std::nullopt, " tomorrow", std::nullopt, host);
        t.selected_range = {6, 13};  // "a reply"
    });
    cx.run_until_parked();
    EXPECT_EQ(selection_quads(), 1u);
    // A selection that is not empty takes the caret's place.
    EXPECT_TRUE(carets().empty());
    EXPECT_TRUE(window->has_text("Search"));

    testing_support::TempDir dir;
    const auto path = dir.path() / "text-input.png";
    ASSERT_TRUE(cx.save_png(*window, path.string()));
    // Only shows that a picture was written; its pixels are not compared.
    EXPECT_GT(std::filesystem::file_size(path), 100u);
    // The folder named by the variable must already exist. The copy is made here because the
    // temporary folder does not outlive the test.
    if (const char* keep = std::getenv("VELMORA_KEEP_SCREENSHOTS")) {
        std::filesystem::copy_file(path, std::filesystem::path(keep) / "text-input.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(TextInputView, InputMethodComposesCommitsAndCancelsInTheFocusedInput) {
    focus_field();
    cx.simulate_input(*window, "ab");
    // Typing "ab" has already been counted, so later counts are taken relative to this.
    const int changed = form.read(cx).changed;
    const ui::Bounds b = field_bounds();
    using Q = ui::InputMethodQuery;

    // Composing three two-byte characters: marked in bytes, the caret after them in UTF-16.
    window->input_method({.preedit = "éèñ", .preedit_cursor = 3});
    cx.run_until_parked();
    EXPECT_EQ(field().text(), "abéèñ");
    // The composition starts after "ab" at byte 2 and takes 3 * 2 bytes, so it ends at 8. The
    // input method counts the same caret as 2 + 3 = 5 units.
    EXPECT_EQ(field().marked_range, (input::ByteRange{2, 8}));
    EXPECT_EQ(field().selected_range, (input::ByteRange{8, 8}));
    EXPECT_EQ(form.read(cx).changed, changed + 1);
    EXPECT_EQ(window->input_method_query(Q::CursorPosition).position, 5u);
    EXPECT_EQ(window->input_method_query(Q::SurroundingText).text, "abéèñ");
    // The candidate window goes where the caret was drawn in the last frame.
    const auto caret = window->input_method_query(Q::CursorRectangle).rectangle;
    ASSERT_TRUE(caret);
    EXPECT_GT(caret->origin.x, b.origin.x);
    EXPECT_EQ(caret->origin.y, b.origin.y);
    EXPECT_EQ(caret->size.height, kLine);
    // An empty range at byte 2 gives the x where the composition starts. The caret's x is where it
    // ends.
    const auto start = input().read(cx).bounds_for_range({2, 2}, b);
    ASSERT_TRUE(start);
    EXPECT_TRUE(underlined(start->origin.x, caret->origin.x));

    // The commit replaces the composition and ends it; the whole of it is one undo step.
    window->input_method({.commit = "éèñ!"});
    cx.run_until_parked();
    EXPECT_EQ(field().text(), "abéèñ!");
    EXPECT_FALSE(field().marked_range);
    EXPECT_EQ(window->input_method_query(Q::CursorPosition).position, 6u);
    // The text up to the old caret is unchanged by the commit, so the positions measured before
    // still frame the same letters.
    EXPECT_FALSE(underlined(start->origin.x, caret->origin.x));
    // One undo goes past both the commit and the composition, back to the typed "ab".
    cx.simulate_keystrokes(*window, "cmd-z");
    EXPECT_EQ(field().text(), "ab");

    // A cancelled composition takes its text away.
    window->input_method({.preedit = "ñ", .preedit_cursor = 1});
    cx.run_until_parked();
    EXPECT_EQ(field().text(), "abñ");
    // An event with neither preedit nor commit text ends the composition.
    window->input_method({});
    cx.run_until_parked();
    EXPECT_EQ(field().text(), "ab");
    EXPECT_FALSE(field().marked_range);
    EXPECT_EQ(window->input_method_query(Q::CursorPosition).position, 2u);
}

TEST_F(TextInputView, PastedPicturesGoToTheOwnerWithTheirOwnBytes) {
    // Compared byte for byte below, so a paste has to hand them on as they are, without decoding
    // and encoding them again.
    const std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3};
    other().update(cx, [](TextInput& t, ui::Context<TextInput>&) { t.single_line = true; });
    struct Case {
        const char* field;
        size_t pictures;  // PastedImages events
        const char* text;
    };
    const Case cases[] = {
        {"form-input", 1, ""},         // the picture goes to the owner, the text stays out
        {"form-other", 0, "a photo"},  // a single-line field drops it and takes the text
    };
    for (const Case& c : cases) {
        // Cleared so that each case counts only its own paste.
        form.update(cx, [](Form& f, ui::Context<Form>&) { f.pasted.clear(); });
        // Both entries are offered at once, so the field has to choose between the text and the
        // picture.
        cx.test_services().write_clipboard_entries(
            {ui::ClipboardText{"a photo"},
             ui::ClipboardImage{ui::Image::from_bytes(ui::ImageFormat::Png, bytes)}});
        cx.click(*window, c.field);
        cx.simulate_keystrokes(*window, "cmd-v");
        const auto& pasted = form.read(cx).pasted;
        // Stops the test on a mismatch, because the lines below index into the list.
        ASSERT_EQ(pasted.size(), c.pictures) << c.field;
        if (c.pictures) {
            ASSERT_EQ(pasted[0].size(), 1u);
            EXPECT_EQ(pasted[0][0].format, input::ImageFormat::Png);
            EXPECT_EQ(*pasted[0][0].bytes, bytes);
        }
        // The accessors return handles by value; binding the result to a const reference keeps it
        // alive to the end of the loop body.
        const auto& entity = std::string(c.field) == "form-input" ? input() : other();
        EXPECT_EQ(entity.read(cx).text(), c.text) << c.field;
    }
}

TEST_F(TextInputView, PastedPictureFilesAreReadAndOtherFilesSkipped) {
    testing_support::TempDir dir;
    // The upper-case extension must be recognised too. None of these files holds real image data,
    // so the format can only come from the file name.
    const std::string shot = (dir.path() / "shot.PNG").string();
    const std::string notes = (dir.path() / "notes.txt").string();
    const std::string photo = (dir.path() / "photo.jpg").string();
    std::ofstream(shot, std::ios::binary) << "png bytes";
    std::ofstream(notes) << "not a picture";
    std::ofstream(photo, std::ios::binary) << "jpeg bytes";
    // The GIF is never created. A file that cannot be read must not stop the one after it from
    // being pasted.
    cx.test_services().write_clipboard_entries(
        {ui::ClipboardPaths{{shot, notes, (dir.path() / "gone.gif").string(), photo}}});
    focus_field();
    cx.simulate_keystrokes(*window, "cmd-v");
    cx.run_until_parked();  // the files are read off the UI thread
    const auto& pasted = form.read(cx).pasted;
    ASSERT_EQ(pasted.size(), 1u);
    // Both pictures come in a single event, in the order of the clipboard.
    ASSERT_EQ(pasted[0].size(), 2u);
    EXPECT_EQ(pasted[0][0].format, input::ImageFormat::Png);
    EXPECT_EQ(std::string(pasted[0][0].bytes->begin(), pasted[0][0].bytes->end()), "png bytes");
    EXPECT_EQ(pasted[0][1].format, input::ImageFormat::Jpeg);
    EXPECT_EQ(std::string(pasted[0][1].bytes->begin(), pasted[0][1].bytes->end()), "jpeg bytes");
    // The paths of skipped files must not end up in the field as text.
    EXPECT_EQ(field().text(), "");
}
