/*
 * Draws one Markdown text of the transcript as an element in the colour it is given. The blocks
 * are looked up by the text itself in the caller's parse cache, and the zero minimum width lets a
 * flex parent make the element narrower than its content.
 */
#include "chat/body.h"

#include "markdown/render.h"
#include "ui/div.h"

namespace chat {

ui::AnyElement body(const markdown::Parsed& parsed, std::string_view text, const std::string& key,
                    ui::Hsla colour, const Theme& theme, const markdown::Copier& copier,
                    ui::Window& window, ui::App& app) {
    const markdown::Blocks blocks = parsed.get(text);
    return ui::div().min_w(ui::px(0)).text_color(colour).child(
        markdown::render(*blocks, theme, key, copier, window, app));
}

ui::AnyElement body(const markdown::Parsed& parsed, std::string_view text, const std::string& key,
                    ui::Hsla colour, const Theme& theme, const markdown::Copier& copier,
                    ui::Window& window, markdown::Kept& kept) {
    return ui::div().min_w(ui::px(0)).text_color(colour).child(
        markdown::render(parsed.get(text), theme, key, copier, window, kept));
}

}  // namespace chat
