/*
 * Draws a short text in a small themed box and wraps that box in a view for use as a tooltip.
 */
#include "main/composer_tip.h"

#include "theme/theme.h"
#include "ui/app.h"
#include "ui/window.h"
#include "zoom/zoom.h"

ui::Div composer_tip(std::string text, const Theme& theme) {
    const float z = zoom::LEVEL;
    return ui::div()
        .p_x(ui::px(12 * z))
        .p_y(ui::px(4 * z))
        .rounded(12 * z)
        .border(1)
        .border_color(theme.border)
        .bg(theme.background)
        .text_color(theme.text)
        .font_family("Libre Franklin")
        .text_size(ui::px(12 * z))
        .child(std::move(text));
}

ui::AnyElement ComposerTip::render(ui::Window&, ui::Context<ComposerTip>& cx) {
    return composer_tip(text, cx.global<Theme>());
}

ui::TooltipBuilder composer_hint(std::string text, ui::Window& window) {
    // The builder owns the text and copies it into a new ComposerTip on each call, but it holds
    // the window by reference, so it must not outlive that window.
    return [text = std::move(text), &window] {
        ui::App& app = window.app();
        auto tip = app.new_entity<ComposerTip>(
            [&](ui::Context<ComposerTip>&) { return ComposerTip{text}; });
        return ui::view(tip, window, app);
    };
}
