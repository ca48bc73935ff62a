// Which conversation the composer writes to, and a fresh new thread.
#include "main/velmora.h"
#include "ui/window.h"

// Home is New{0}, and a new thread is New{workspace.fresh}. reset_chat sets `fresh` to 0, so right
// after it both name the same draft, and text begun on Home stays in the composer.
std::optional<workspace::Address> Velmora::destination() const {
    if (!agent) return std::nullopt;
    if (page == View::Home) return workspace::Address{*agent, workspace::New{0}};
    if (page != View::Threads) return std::nullopt;
    if (thread) return workspace::Address{*agent, workspace::Thread{*thread}};
    return workspace::Address{*agent, workspace::New{workspace.fresh}};
}

void Velmora::bind_draft(ui::Window& window, ui::Context<Velmora>& cx) {
    std::optional<workspace::Address> target = destination();
    // An unchanged destination must not touch the composer, or repeated calls would replace what
    // is being typed.
    if (target == workspace.current) return;
    voice.stop();
    workspace::Draft draft{composer.read(cx).text(), std::exchange(attachments, {})};
    workspace::Draft restored = workspace.switch_to(std::move(target), std::move(draft));
    attachments = std::move(restored.images);
    composer.update(cx, [&](input::TextInput& input, ui::Context<input::TextInput>& icx) {
        input.set_text(restored.text, window, icx);
    });
}

void Velmora::new_thread(ui::Window& window, ui::Context<Velmora>& cx) {
    if (!client) return;
    palette.reset();
    page = View::Threads;
    // Has to run before bind_draft: destination() reads `thread` and `workspace.fresh`, which are
    // cleared here.
    reset_chat(cx);
    bind_draft(window, cx);
    focus_composer(window, cx);
    cx.notify();
}
