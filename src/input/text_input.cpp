/*
 * Ties the editing state to the UI framework. An action, pointer event or call from the owner
 * arrives here, gets a ViewHost built on the stack around the current context, and is passed to
 * TextState, which does the edit and reports back through that host. Paste can take longer:
 * picture files are read in the background first, and the same state operation then runs on the
 * entity. Rendering builds the tree that catches the actions and ends in the TextElement that
 * draws the text.
 */
#include "input/text_input.h"

#include <functional>
#include <map>

#include "input/actions.h"
#include "input/text_element.h"
#include "ui/clipboard.h"
#include "ui/div.h"
#include "ui/image.h"

namespace input {

// These emitters turn the state's host calls into typed events on the entity's context, where the
// owner's subscription picks them up.
void ViewHost::emit_changed() { cx_.emit(Changed{}); }
void ViewHost::emit_submitted() { cx_.emit(Submitted{}); }
void ViewHost::emit_pasted_images(std::vector<Picture> pictures) {
    cx_.emit(PastedImages{std::move(pictures)});
}

namespace {

// A clipboard image as a picture: its own bytes and format, not decoded.
std::optional<Picture> picture_of(const ui::Image& image) {
    // An image without bytes or without a format gives no picture, and read_clipboard then leaves
    // that entry out of the item.
    if (image.bytes().empty() || !image.format()) return std::nullopt;
    Picture picture;
    switch (*image.format()) {
        case ui::ImageFormat::Png:
            picture.format = ImageFormat::Png;
            break;
        case ui::ImageFormat::Jpeg:
            picture.format = ImageFormat::Jpeg;
            break;
        case ui::ImageFormat::Webp:
            picture.format = ImageFormat::Webp;
            break;
        case ui::ImageFormat::Gif:
            picture.format = ImageFormat::Gif;
            break;
        // A format outside the four above still becomes a picture, marked Other.
        default:
            picture.format = ImageFormat::Other;
            break;
    }
    // The type is asked of the clipboard's own format, not of picture.format, so images that all
    // map to Other can still differ here.
    picture.mime_type = platform::image_mime_type(*image.format());
    // The bytes are copied once into a shared constant buffer; copying the Picture afterwards, as
    // read_clipboard does, shares that buffer.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(image.bytes());
    // The id is computed from the bytes, so it has to come before the move below, which leaves
    // `bytes` null.
    picture.id = picture_id(*bytes);
    picture.bytes = std::move(bytes);
    return picture;
}

}  // namespace

// Entries keep their clipboard order. Files are passed on as paths and not opened here, since this
// runs on the UI thread; TextInput::paste decides whether they need reading.
ClipboardItem read_clipboard(ui::App& app) {
    ClipboardItem item;
    for (const ui::ClipboardEntry& entry : app.services().read_clipboard_entries()) {
        if (const auto* text = std::get_if<ui::ClipboardText>(&entry)) {
            item.entries.emplace_back(text->text);
        } else if (const auto* image = std::get_if<ui::ClipboardImage>(&entry)) {
            // An image entry can hold a null image; it is skipped like one without bytes.
            if (!image->image) continue;
            if (auto picture = picture_of(*image->image)) item.entries.emplace_back(*picture);
        } else if (const auto* files = std::get_if<ui::ClipboardPaths>(&entry)) {
            item.entries.emplace_back(FilePaths{files->paths});
        }
    }
    return item;
}

TextInput::TextInput(std::string placeholder, ui::App& app)
    : TextState(std::move(placeholder)), focus_handle(app.focus_handle()) {}

ui::Entity<TextInput> TextInput::create(ui::App& app, std::string placeholder) {
    // The builder borrows `placeholder` by reference and moves from it, so it relies on new_entity
    // running it once, before create returns.
    return app.new_entity<TextInput>(
        [&](ui::Context<TextInput>& cx) { return TextInput(std::move(placeholder), cx); });
}

void TextInput::set_text(std::string_view text, ui::Window& window, ui::Context<TextInput>& cx) {
    // The host borrows the context and lives only for this call, so nothing may keep it. The
    // qualified call below picks the state's version, which takes a host, over this class's
    // overload.
    ViewHost host(&window, cx);
    TextState::set_text(text, host);
}

void TextInput::empty(ui::Context<TextInput>& cx) {
    // Callers of this have no window at hand, so the host gets null. That works because ViewHost
    // stores the window without using it in any of its methods; one that starts to use it must
    // cope with null from here, forget, insert_dictation and the delayed paste.
    ViewHost host(nullptr, cx);
    TextState::empty(host);
}

void TextInput::forget(ui::Context<TextInput>& cx) {
    ViewHost host(nullptr, cx);
    TextState::forget(host);
}

void TextInput::select_all(ui::Window& window, ui::Context<TextInput>& cx) {
    ViewHost host(&window, cx);
    TextState::select_all(host);
}

void TextInput::insert_dictation(std::string_view snapshot, std::string_view transcript,
                                 ui::Context<TextInput>& cx) {
    ViewHost host(nullptr, cx);
    TextState::insert_dictation(snapshot, transcript, host);
}

namespace {

// Reads the picture files, on a background thread.
std::function<std::map<std::string, Picture>()> picture_reader(std::vector<std::string> paths) {
    // The closure owns its paths and touches neither the input nor the app, so it can run on
    // another thread.
    return [paths = std::move(paths)] {
        std::map<std::string, Picture> read;
        for (const auto& path : paths) {
            // A file that gives no picture is left out of the map, and the paste skips it. A path
            // listed twice has one entry, the first one read.
            if (auto picture = image_file(path)) read.emplace(path, std::move(*picture));
        }
        return read;
    };
}

// The closure is made outside the coroutine: the compiler mishandles a lambda inside a
// coroutine that captures one of its parameters (both end up owning the same buffer).
ui::Task<void> paste_with_files(ui::WeakEntity<TextInput> self, ui::AsyncApp app,
                                ClipboardItem item,
                                std::function<std::map<std::string, Picture>()> read) {
    // The parameters are taken by value so that they live in the coroutine's frame across this
    // wait; references to the caller's variables would dangle by the time the files are read.
    auto files = co_await app.background_executor().spawn(std::move(read));
    // The weak handle does not keep the input alive during the read. The paste applies to the text
    // and selection as they are now, which may differ from those at the key press.
    self.update(app, [&](TextInput& input, ui::Context<TextInput>& cx) {
        ViewHost host(nullptr, cx);
        input.TextState::paste(item, files, host);
    });
}

}  // namespace

void TextInput::paste(ui::Window& window, ui::Context<TextInput>& cx) {
    // The clipboard is read once, at the key press, so copying something else while the files load
    // does not change what gets pasted.
    ClipboardItem item = read_clipboard(cx);
    auto paths = picture_files_to_read(item);
    // With no picture file to read, the paste finishes within this call, with an empty map of
    // files.
    if (paths.empty()) {
        ViewHost host(&window, cx);
        TextState::paste(item, {}, host);
        return;
    }
    // Reading a file can block on a slow disk or a pipe: never on the UI thread.
    reading_pictures_ = cx.spawn([item = std::move(item), paths = std::move(paths)](
                                     ui::WeakEntity<TextInput> self, ui::AsyncApp app) mutable {
        // The lambda is mutable so that the item and paths can be moved on, which makes it good
        // for one run.
        return paste_with_files(std::move(self), std::move(app), std::move(item),
                                picture_reader(std::move(paths)));
    });
}

namespace {

using Op = void (TextState::*)(Host&);

// The handler of action A: `op` on the input with a host over this window and context.
template <class A>
ui::Div on(ui::Div div, ui::Context<TextInput>& cx, Op op) {
    // The div is moved in and handed back with one more handler, so render can chain these calls.
    // The listener supplies the input at the time of the action, and the host is made fresh for
    // each one.
    return std::move(div).on_action<A>(cx.listener(
        [op](TextInput& input, const A&, ui::Window& window, ui::Context<TextInput>& c) {
            ViewHost host(&window, c);
            (input.*op)(host);
        }));
}

// For handlers that don't fit Op: undo and redo need a direction, and paste needs the window and
// context themselves.
template <class A, class F>
ui::Div on_fn(ui::Div div, ui::Context<TextInput>& cx, F fn) {
    return std::move(div).on_action<A>(
        cx.listener([fn](TextInput& input, const A&, ui::Window& window,
                         ui::Context<TextInput>& c) { fn(input, window, c); }));
}

}  // namespace

// The key context set here is what the bindings from bind_keys match against, and tracking the
// focus handle ties those actions to this field having the focus.
ui::AnyElement TextInput::render(ui::Window& window, ui::Context<TextInput>& cx) {
    ui::Div d = ui::div().flex_row().key_context(kKeyContext).track_focus(focus_handle);
    d = std::move(d).cursor(ui::CursorStyle::IBeam);
    // Undo and redo share restore_edit; false goes back, true goes forward.
    d = on_fn<Undo>(std::move(d), cx, [](TextInput& t, ui::Window& w, ui::Context<TextInput>& c) {
        ViewHost host(&w, c);
        t.restore_edit(false, host);
    });
    d = on_fn<Redo>(std::move(d), cx, [](TextInput& t, ui::Window& w, ui::Context<TextInput>& c) {
        ViewHost host(&w, c);
        t.restore_edit(true, host);
    });
    d = on<WordLeft>(std::move(d), cx, &TextState::word_left);
    d = on<WordRight>(std::move(d), cx, &TextState::word_right);
    d = on<SelectWordLeft>(std::move(d), cx, &TextState::select_word_left);
    d = on<SelectWordRight>(std::move(d), cx, &TextState::select_word_right);
    d = on<DeleteWordLeft>(std::move(d), cx, &TextState::delete_word_left);
    d = on<DeleteWordRight>(std::move(d), cx, &TextState::delete_word_right);
    d = on<Backspace>(std::move(d), cx, &TextState::backspace);
    d = on<Delete>(std::move(d), cx, &TextState::delete_forward);
    d = on<Left>(std::move(d), cx, &TextState::left);
    d = on<Right>(std::move(d), cx, &TextState::right);
    d = on<SelectLeft>(std::move(d), cx, &TextState::select_left);
    d = on<SelectRight>(std::move(d), cx, &TextState::select_right);
    d = on<SelectAll>(std::move(d), cx, &TextState::select_all);
    d = on<Home>(std::move(d), cx, &TextState::home);
    d = on<End>(std::move(d), cx, &TextState::end);
    d = on<ShowCharacterPalette>(std::move(d), cx, &TextState::show_character_palette);
    // Calls TextInput's own paste, which fetches the clipboard and any picture files before it
    // gets to the state's paste.
    d = on_fn<Paste>(std::move(d), cx,
                     [](TextInput& t, ui::Window& w, ui::Context<TextInput>& c) { t.paste(w, c); });
    d = on<Cut>(std::move(d), cx, &TextState::cut);
    d = on<Copy>(std::move(d), cx, &TextState::copy);
    d = on<Submit>(std::move(d), cx, &TextState::submit);
    d = on<Newline>(std::move(d), cx, &TextState::newline);
    d = on<Up>(std::move(d), cx, &TextState::up);
    d = on<Down>(std::move(d), cx, &TextState::down);
    d = on<SelectUp>(std::move(d), cx, &TextState::select_up);
    d = on<SelectDown>(std::move(d), cx, &TextState::select_down);
    return std::move(d)
        .on_mouse_down(ui::MouseButton::Left,
                       cx.listener([](TextInput& t, const ui::MouseDownEvent& e, ui::Window& w,
                                      ui::Context<TextInput>& c) {
                           // The state gets the click count and the shift key along with the
                           // position, so this handler makes no choice between placing the caret
                           // and extending a selection.
                           ViewHost host(&w, c);
                           t.on_mouse_down(e.position, e.click_count, e.modifiers.shift, host);
                       }))
        .on_mouse_up(ui::MouseButton::Left,
                     cx.listener([](TextInput& t, const ui::MouseUpEvent&, ui::Window&,
                                    ui::Context<TextInput>&) { t.on_mouse_up(); }))
        .on_mouse_up_out(cx.listener(
            [](TextInput& t, const ui::MouseUpEvent& e, ui::Window&, ui::Context<TextInput>&) {
                // A drag may end outside the field, where the handler above hears nothing; without
                // this one the state would never learn of the release. This event arrives for any
                // button, hence the check.
                if (e.button == ui::MouseButton::Left) t.on_mouse_up();
            }))
        .on_mouse_move(cx.listener([](TextInput& t, const ui::MouseMoveEvent& e, ui::Window& w,
                                      ui::Context<TextInput>& c) {
            // Moves are forwarded whether or not a button is down; telling a drag from a plain
            // move is left to the state.
            ViewHost host(&w, c);
            t.on_mouse_move(e.position, host);
        }))
        .w_full()
        .child(TextElement(cx.entity(), window, cx));
}

void bind_keys(ui::App& app) { app.bind_keys(key_bindings()); }

}  // namespace input
