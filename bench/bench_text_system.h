/*
 * The first call builds the text system in a static's initialiser; later calls return that same
 * object, which is never deleted, so references stay valid until exit.
 */
#pragma once

// The text system the UI benchmarks share: the built-in fonts, registered once.
#include <cstdlib>
#include <span>
#include <vector>

#include "embedded_assets_fonts.h"
#include "ui/gui_application.h"
#include "ui/text_system.h"

inline ui::TextSystem& bench_text_system() {
    static ui::TextSystem* ts = [] {
        ui::ensure_gui_application();
        auto* system = new ui::TextSystem();
        std::vector<std::span<const uint8_t>> fonts;
        for (const auto& name : assets::fonts::names()) {
            if (auto bytes = assets::fonts::find(name)) fonts.push_back(*bytes);
        }
        // A true result ends the process before any benchmark can measure text.
        if (system->add_fonts(fonts)) std::abort();
        system->set_default_family("Libre Franklin");
        return system;
    }();
    return *ts;
}
