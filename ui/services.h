#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/clipboard.h"

namespace ui {

// The desktop services an App uses: the clipboard, the browser, the file picker. The running
// program has the system's; tests have an in-memory stand-in they can inspect.
class Services {
public:
    virtual ~Services() = default;
    virtual void write_clipboard(const std::string& text) = 0;
    virtual std::optional<std::string> read_clipboard() const = 0;
    // The clipboard as ordered entries: text, an image in its own encoding, file paths.
    virtual std::vector<ClipboardEntry> read_clipboard_entries() const = 0;
    virtual void write_clipboard_entries(const std::vector<ClipboardEntry>& entries) = 0;
    virtual bool open_url(const std::string& url) = 0;
    // Files only, several allowed; nullopt when the person cancels.
    virtual std::optional<std::vector<std::string>> pick_files(const std::string& prompt) = 0;
};

std::unique_ptr<Services> make_system_services();

// What tests see: the clipboard is a string, opened addresses are listed, the picker answers
// what the test set.
class TestServices : public Services {
public:
    void write_clipboard(const std::string& text) override {
        clipboard = text;
        entries = {ClipboardText{text}};
    }
    std::optional<std::string> read_clipboard() const override { return clipboard; }
    std::vector<ClipboardEntry> read_clipboard_entries() const override { return entries; }
    void write_clipboard_entries(const std::vector<ClipboardEntry>& e) override {
        entries = e;
        clipboard = clipboard_text(e);
    }
    bool open_url(const std::string& url) override {
        opened_urls.push_back(url);
        return true;
    }
    std::optional<std::vector<std::string>> pick_files(const std::string& prompt) override {
        prompts.push_back(prompt);
        return picked;
    }

    std::optional<std::string> clipboard;
    std::vector<ClipboardEntry> entries;
    std::vector<std::string> opened_urls;
    std::vector<std::string> prompts;
    std::optional<std::vector<std::string>> picked;
};

}  // namespace ui
