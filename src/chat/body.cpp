#include "chat/body.h"

#include "ui/div.h"

namespace chat {

// Plain text until the transcript draws Markdown; the key is what the rendered form keeps its
// state under.
ui::AnyElement plain_body(const std::string& text, [[maybe_unused]] const std::string& key,
                          ui::Hsla colour) {
    return ui::div().text_color(colour).child(text);
}

}  // namespace chat
