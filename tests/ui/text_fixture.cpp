/*
 * Builds one text system on the first call and returns that same one to later callers, so the font
 * files are read once; an unreadable file becomes an empty entry, which `add_fonts` reports as a
 * failed expectation.
 */
#include "text_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <vector>

namespace ui_test {

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ui::TextSystem& text_system() {
    static ui::TextSystem* system = [] {
        auto* ts = new ui::TextSystem();
        // Static, so the bytes the spans point at stay valid after this lambda returns.
        static std::vector<std::vector<uint8_t>> files;
        for (const char* name : {"LibreFranklin-400Regular.ttf", "LibreFranklin-500Medium.ttf",
                                 "LibreFranklin-400Regular_Italic.ttf", "Comfortaa-Regular.ttf"}) {
            files.push_back(read_file(std::string(VELMORA_SOURCE_DIR) + "/assets/fonts/" + name));
        }
        std::vector<std::span<const uint8_t>> spans(files.begin(), files.end());
        const auto error = ts->add_fonts(spans);
        EXPECT_FALSE(error) << (error ? error->text() : "");
        ts->set_default_family(kFamily);
        return ts;
    }();
    return *system;
}

}  // namespace ui_test
