#pragma once

#include <string>
#include <string_view>

#include "input/host.h"
#include "input/picture.h"
#include "input/text_state.h"
#include "ui/context.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/task.h"
#include "ui/window.h"

namespace input {

class TextInput;

// The Host of an input inside the framework: events and redraws through its context, the
// clock of the executor, the window's clipboard.
class ViewHost final : public Host {
public:
    ViewHost(ui::Window* window, ui::Context<TextInput>& cx) : window_(window), cx_(cx) {}
    editing::Instant now() override { return cx_.now(); }
    void emit_changed() override;
    void emit_submitted() override;
    void emit_pasted_images(std::vector<Picture> pictures) override;
    void request_redraw() override { cx_.notify(); }
    // The window has no input-method bridge to tell yet.
    void text_changed() override {}
    void selection_changed() override {}
    void write_clipboard(std::string text) override { cx_.write_to_clipboard(text); }
    // No system character palette or virtual keyboard here.
    void show_character_palette() override {}
    void show_virtual_keyboard() override {}
    void propagate() override { cx_.propagate(); }

private:
    [[maybe_unused]] ui::Window* window_;
    ui::Context<TextInput>& cx_;
};

// The clipboard's content as a paste sees it.
ClipboardItem read_clipboard(ui::App& app);

// The one editable text field of the program. Its owner keeps the entity, subscribes to its
// events (Changed, Submitted, PastedImages) and renders it where the field goes.
class TextInput : public TextState {
public:
    TextInput(std::string placeholder, ui::App& app);
    static ui::Entity<TextInput> create(ui::App& app, std::string placeholder);

    using TextState::empty;
    using TextState::forget;
    using TextState::insert_dictation;
    using TextState::select_all;
    using TextState::set_text;
    void set_text(std::string_view text, ui::Window& window, ui::Context<TextInput>& cx);
    void empty(ui::Context<TextInput>& cx);
    void forget(ui::Context<TextInput>& cx);
    void select_all(ui::Window& window, ui::Context<TextInput>& cx);
    void insert_dictation(std::string_view snapshot, std::string_view transcript,
                          ui::Context<TextInput>& cx);
    // Reads the clipboard; picture files are read off the UI thread before the paste goes on.
    void paste(ui::Window& window, ui::Context<TextInput>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<TextInput>& cx);

    ui::FocusHandle focus_handle;

private:
    ui::Task<void> reading_pictures_;
};

// Binds the text-input keys in the key context "TextInput"; start-up calls it once.
void bind_keys(ui::App& app);

}  // namespace input
