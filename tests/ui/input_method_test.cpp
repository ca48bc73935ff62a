/*
 * Drives a window's input-method interface against a minimal text field and checks what
 * composition does to text, marked range and caret. Events and queries reach the field through an
 * InputHandler that its element registers while painting, so the field must be rendered and
 * focused before they count. Offsets are converted in that handler: the window speaks UTF-16
 * units, the field stores bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/div.h"
#include "ui/input_method.h"
#include "ui/test_app_context.h"
#include "ui/window.h"

namespace {

// UTF-16 offsets of a UTF-8 text and back: what a text field does at the border.
size_t units_of(unsigned char lead) { return (lead & 0xF8) == 0xF0 ? 2 : 1; }
// Needs the first byte of a character: a continuation byte would match none of the tests and count
// as 4.
size_t bytes_of(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}
// Steps over whole characters while counting in both encodings: unit 3 of "ab日本" is byte 5. An
// offset between the two units of a surrogate pair lands after the character, and one past the end
// gives the text's size.
size_t to_byte(const std::string& s, size_t utf16) {
    size_t b = 0, u = 0;
    while (b < s.size() && u < utf16) {
        const auto lead = static_cast<unsigned char>(s[b]);
        u += units_of(lead);
        b += bytes_of(lead);
    }
    return std::min(b, s.size());
}
// The inverse walk: byte 8 of "ab日本" is unit 4. A byte inside a character counts the whole
// character.
size_t to_utf16(const std::string& s, size_t byte) {
    size_t b = 0, u = 0;
    while (b < byte && b < s.size()) {
        const auto lead = static_cast<unsigned char>(s[b]);
        u += units_of(lead);
        b += bytes_of(lead);
    }
    return u;
}

// A composing field: text, caret and marked range kept in bytes.
struct Field {
    std::string text;
    size_t caret = 0;
    std::optional<std::pair<size_t, size_t>> marked;
    std::vector<ui::Utf16Range> asked_bounds;
    // render gives this one handle to both track_focus and the handler's registration; with two
    // different handles, focusing the div would not select the handler.
    ui::FocusHandle focus;

    ui::AnyElement render(ui::Window& window, ui::Context<Field>& cx);
};

// Refers to the field weakly, so a handler held by the window does not keep the field alive. In
// turn the field must still exist whenever the handler is called, because with uses the upgraded
// reference directly.
struct FieldHandler : ui::InputHandler {
    ui::WeakEntity<Field> field;

    template <class F>
    auto with(ui::App& app, F f) {
        return field.upgrade()->update(app, [&](Field& s, ui::Context<Field>& c) {
            c.notify();
            return f(s);
        });
    }
    // An explicit range wins, then the composition, then an empty range at the caret. This is what
    // makes a second preedit replace the first: with に marked at 2 to 5, 日本 takes its place and is
    // marked at 2 to 8.
    std::pair<size_t, size_t> bytes(const Field& s, std::optional<ui::Utf16Range> r) {
        if (r) return {to_byte(s.text, r->start), to_byte(s.text, r->end)};
        if (s.marked) return *s.marked;
        return {s.caret, s.caret};
    }
    void replace_text_in_range(std::optional<ui::Utf16Range> r, std::string_view t, ui::Window&,
                               ui::App& app) override {
        with(app, [&](Field& s) {
            // The offsets refer to the old text, so they are converted before the replace. For the
            // emoji in "ab日本語😀", units 5 to 7 become bytes 11 to 15, and after "!" the caret is at
            // 11 + 1 = 12.
            const auto [a, b] = bytes(s, r);
            s.text.replace(a, b - a, t);
            s.caret = a + t.size();
            s.marked.reset();
            return 0;
        });
    }
    void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> r, std::string_view t,
                                        std::optional<ui::Utf16Range> sel, ui::Window&,
                                        ui::App& app) override {
        with(app, [&](Field& s) {
            const auto [a, b] = bytes(s, r);
            s.text.replace(a, b - a, t);
            s.marked.reset();
            // An empty text removes the composition and leaves no mark at all, not an empty marked
            // range.
            if (!t.empty()) s.marked = std::pair{a, a + t.size()};
            const std::string added(t);
            // sel counts from the start of the new text, so it is converted within added and then
            // shifted by a: cursor 2 in 日本 is 6 bytes, plus 2 gives 8.
            s.caret = sel ? a + to_byte(added, sel->end) : a + t.size();
            return 0;
        });
    }
    std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::App& app) override {
        return with(app, [&](Field& s) -> std::optional<ui::Utf16Range> {
            if (!s.marked) return std::nullopt;
            return ui::Utf16Range{to_utf16(s.text, s.marked->first),
                                  to_utf16(s.text, s.marked->second)};
        });
    }
    std::optional<ui::Utf16Selection> selected_text_range(ui::Window&, ui::App& app) override {
        return with(app, [&](Field& s) {
            const size_t c = to_utf16(s.text, s.caret);
            return std::optional<ui::Utf16Selection>({{c, c}, false});
        });
    }
    std::optional<std::string> text_for_range(ui::Utf16Range r, ui::Utf16Range*, ui::Window&,
                                              ui::App& app) override {
        return with(app, [&](Field& s) {
            const size_t a = to_byte(s.text, r.start), b = to_byte(s.text, r.end);
            return std::optional<std::string>(s.text.substr(a, b - a));
        });
    }
    std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range r, ui::Window&,
                                               ui::App& app) override {
        return with(app, [&](Field& s) {
            s.asked_bounds.push_back(r);
            // An invented layout of 8 px per UTF-16 unit from x = 10, so that a caret's position
            // can be worked out by hand.
            return std::optional<ui::Bounds>(
                ui::Bounds{{10 + 8.0f * static_cast<float>(r.start), 10}, {0, 20}});
        });
    }
};

// Registers the handler for the field's focus while it paints, as a text input does.
class FieldElement : public ui::Element {
public:
    FieldElement(ui::Window& w, ui::FocusHandle h, std::shared_ptr<ui::InputHandler> handler)
        : window_(w), handle_(std::move(h)), handler_(std::move(handler)) {}
    ui::LayoutId request_layout(ui::ElementContext& cx) override {
        style_.width = ui::px(200);
        style_.height = ui::px(30);
        return cx.request_layout(style_, {});
    }
    void prepaint(ui::Bounds, ui::ElementContext&) override {}
    void paint(ui::Bounds, ui::ElementContext&) override {
        window_.handle_input(handle_, handler_);
    }

private:
    ui::Window& window_;
    ui::Style style_;
    ui::FocusHandle handle_;
    std::shared_ptr<ui::InputHandler> handler_;
};

ui::AnyElement Field::render(ui::Window& window, ui::Context<Field>& cx) {
    auto handler = std::make_shared<FieldHandler>();
    handler->field = cx.weak_entity();
    return ui::div().size_full().child(
        ui::div().id("field").track_focus(focus).child(FieldElement(window, focus, handler)));
}

TEST(InputMethod, CompositionRoundTripInUtf16AtTheBorderAndBytesInside) {
    ui::TestAppContext cx;
    auto field = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    ui::Window& window = cx.open_window({300, 100}, [&](ui::Window&, ui::App&) { return field; });
    // The click gives the field focus; without it the input below would not reach the text.
    cx.click(window, ui::ElementId("field"));
    cx.simulate_input(window, "ab");
    EXPECT_EQ(field.read(cx).text, "ab");
    EXPECT_TRUE(window.input_method_query(ui::InputMethodQuery::Enabled).enabled);

    struct Step {
        ui::InputMethodEvent event;
        std::string text;
        std::optional<std::pair<size_t, size_t>> marked;  // bytes
        size_t caret_utf16;
    };
    // The steps share one field, each starting from the text the previous one left. After the
    // first commit the text is 2 + 9 + 4 = 15 bytes but 2 + 3 + 2 = 7 units, so x is marked at
    // bytes 15 to 16 while the caret is at unit 8.
    const Step steps[] = {
        {{.preedit = "に", .preedit_cursor = 1}, "abに", std::pair<size_t, size_t>{2, 5}, 3},
        {{.preedit = "日本", .preedit_cursor = 2}, "ab日本", std::pair<size_t, size_t>{2, 8}, 4},
        // The commit replaces the composition; a character outside the BMP counts two units.
        {{.commit = "日本語😀"}, "ab日本語😀", std::nullopt, 7},
        {{.preedit = "x", .preedit_cursor = 1}, "ab日本語😀x", std::pair<size_t, size_t>{15, 16}, 8},
        // An empty step cancels the composition and drops its text.
        {{}, "ab日本語😀", std::nullopt, 7},
        // Replacing the two units before the caret (the emoji) with a commit.
        {{.commit = "!", .replace_from = -2, .replace_length = 2}, "ab日本語!", std::nullopt, 6},
    };
    for (const Step& s : steps) {
        window.input_method(s.event);
        cx.run_until_parked();
        EXPECT_EQ(field.read(cx).text, s.text);
        EXPECT_EQ(field.read(cx).marked, s.marked) << s.text;
        EXPECT_EQ(window.input_method_query(ui::InputMethodQuery::CursorPosition).position,
                  s.caret_utf16)
            << s.text;
    }
    EXPECT_EQ(window.input_method_query(ui::InputMethodQuery::SurroundingText).text, "ab日本語!");
    const auto rect = window.input_method_query(ui::InputMethodQuery::CursorRectangle).rectangle;
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->origin.x, 10 + 8 * 6);
    EXPECT_EQ(field.read(cx).asked_bounds.back(), (ui::Utf16Range{6, 6}));
}

TEST(InputMethod, NothingFocusedAnswersDisabled) {
    ui::TestAppContext cx;
    auto field = cx.new_entity<Field>([](ui::Context<Field>&) { return Field{}; });
    // The field is in an open window but was not clicked, so the commit below has no handler to go
    // to and is dropped.
    ui::Window& window = cx.open_window({300, 100}, [&](ui::Window&, ui::App&) { return field; });
    EXPECT_FALSE(window.input_method_query(ui::InputMethodQuery::Enabled).enabled);
    window.input_method({.commit = "x"});
    EXPECT_EQ(field.read(cx).text, "");
}

}  // namespace
