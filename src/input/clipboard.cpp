// Copy, cut and paste, with pasted pictures going to the owner.
#include "input/text_state.h"

namespace input {

// With nothing selected the clipboard keeps what it held. The selection is in bytes, as substr
// needs.
void TextState::copy(Host& host) {
    if (selected_range.empty()) return;
    host.write_clipboard(
        content->substr(selected_range.start, selected_range.end - selected_range.start));
}

void TextState::cut(Host& host) {
    if (selected_range.empty()) return;
    // Copying comes first because it reads the selected text that the replacement then removes.
    copy(host);
    replace_text_in_range(std::nullopt, "", host);
}

// Names the files whose contents paste will want in its `files` map, so that the caller can read
// them beforehand. A single-line input takes no pictures and asks for none.
std::vector<std::string> TextState::picture_files_to_read(const ClipboardItem& item) const {
    std::vector<std::string> paths;
    if (single_line) return paths;
    for (const auto& entry : item.entries) {
        if (const auto* files = std::get_if<FilePaths>(&entry)) {
            for (const auto& path : files->paths) {
                if (picture_format_of(path)) paths.push_back(path);
            }
        }
    }
    return paths;
}

void TextState::paste(const ClipboardItem& item, const std::map<std::string, Picture>& files,
                      Host& host) {
    std::vector<Picture> pictures;
    for (const auto& entry : item.entries) {
        if (const auto* picture = std::get_if<Picture>(&entry)) {
            pictures.push_back(*picture);
        } else if (const auto* list = std::get_if<FilePaths>(&entry)) {
            for (const auto& path : list->paths) {
                // A path that is missing from the map is passed over, and the other pictures keep
                // their clipboard order.
                if (auto found = files.find(path); found != files.end()) {
                    pictures.push_back(found->second);
                }
            }
        }
    }
    // Pictures win over text: if there is at least one, the text of the same item is not inserted.
    if (!pictures.empty() && !single_line) return host.emit_pasted_images(std::move(pictures));
    auto text = item.text();
    if (!text) return;
    // A single-line input cannot hold a line feed, so "a\nb" goes in as "a b".
    if (single_line) {
        for (char& c : *text) {
            if (c == '\n') c = ' ';
        }
    }
    replace_text_in_range(std::nullopt, *text, host);
}

void TextState::paste_request(const ClipboardItem& item, Host& host) {
    if (auto text = item.text()) replace_text_in_range(std::nullopt, *text, host);
}

}  // namespace input
