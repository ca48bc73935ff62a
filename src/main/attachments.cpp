/*
 * Turns chosen files or ready pictures into the composer's attachments, four at most. Both file
 * routes, `attach_files` and `pick_images`, note the account stamp and conversation in a `Bound`,
 * read off the UI thread and come back through `apply`, which drops the result if either has
 * changed. `attach` is the last step for both and enforces the limit itself.
 */
#include <filesystem>
#include <functional>

#include "input/picture.h"
#include "main/velmora.h"
#include "ui/image.h"

namespace {

constexpr std::size_t kMostAttached = 4;

// How many more pictures the composer takes.
std::size_t room(const Velmora& pane) {
    // The comparison keeps the unsigned subtraction from wrapping if more than four were ever
    // attached.
    return pane.attachments.size() < kMostAttached ? kMostAttached - pane.attachments.size() : 0;
}

std::optional<ui::ImageFormat> kept_format(input::ImageFormat format) {
    switch (format) {
        case input::ImageFormat::Png:
            return ui::ImageFormat::Png;
        case input::ImageFormat::Jpeg:
            return ui::ImageFormat::Jpeg;
        case input::ImageFormat::Webp:
            return ui::ImageFormat::Webp;
        case input::ImageFormat::Gif:
            return ui::ImageFormat::Gif;
        // Gets no UI format, so `attach` skips such a picture.
        case input::ImageFormat::Other:
            break;
    }
    return std::nullopt;
}

// Where pictures being read were meant to go: they are attached only if the account and the
// composer's conversation are still the same when the reading ends.
struct Bound {
    std::uint64_t stamp = 0;
    std::optional<workspace::Address> to;

    bool holds(const Velmora& pane) const {
        // Two empty addresses compare equal, so a caller that needs a conversation must test `to`
        // as well, as `picking` does.
        return pane.stamp == stamp && pane.workspace.current == to;
    }
};

// What reading the chosen files gave: the pictures in order, and the files that could not be
// read with why.
struct Read {
    std::vector<input::Picture> pictures;
    std::vector<std::pair<std::string, input::PictureFault>> failed;
};

// Reads the picture files among `paths` (others are not looked at), up to `room` pictures:
// more could never be attached. Runs off the UI thread.
std::function<Read()> reader(std::vector<std::string> paths, std::size_t room) {
    return [paths = std::move(paths), room] {
        Read read;
        for (const std::string& path : paths) {
            // Only pictures that were read count: with room for 2, a failed file doesn't use up a
            // place. Files after the last picture that fits are neither read nor reported.
            if (read.pictures.size() >= room) break;
            auto got = input::read_picture_file(path);
            if (auto* picture = std::get_if<input::Picture>(&got)) {
                read.pictures.push_back(std::move(*picture));
            } else if (auto fault = std::get<input::PictureFault>(got);
                       fault != input::PictureFault::NotAPicture) {
                read.failed.emplace_back(std::filesystem::path(path).filename().string(), fault);
            }
        }
        return read;
    };
}

std::string failure_text(const Read& read) {
    // Needs at least one failure; `apply` checks that. Only the first is named: 3 failures give
    // its reason and "2 more files".
    const auto& [name, fault] = read.failed.front();
    std::string why;
    switch (fault) {
        case input::PictureFault::NotAFile:
            why = "it is not a regular file";
            break;
        case input::PictureFault::TooLarge:
            why = "it is larger than 20 MB";
            break;
        default:
            why = "it could not be read";
            break;
    }
    std::string text = "Couldn\u2019t attach \u201c" + name + "\u201d: " + why + ".";
    if (const std::size_t more = read.failed.size() - 1; more > 0) {
        text += " " + std::to_string(more) + (more == 1 ? " more file" : " more files") +
                " couldn\u2019t be attached.";
    }
    return text;
}

void apply(Velmora& pane, const Bound& bound, Read read, ui::Context<Velmora>& cx) {
    if (!bound.holds(pane)) return;
    if (!read.failed.empty()) {
        // A failure doesn't hold back the rest: the notice is set and the pictures that were read
        // are still attached.
        pane.notice = failure_text(read);
        cx.notify();
    }
    if (!read.pictures.empty()) pane.attach(std::move(read.pictures), cx);
}

// The closures are made outside the coroutines: the compiler mishandles a lambda inside a
// coroutine that captures one of its parameters.
ui::Task<void> reading(ui::WeakEntity<Velmora> self, ui::AsyncApp app, Bound bound,
                       std::function<Read()> read) {
    auto task = app.background_executor().spawn(std::move(read));
    Read got = co_await task;
    self.update(app, [&](Velmora& pane, ui::Context<Velmora>& cx) {
        apply(pane, bound, std::move(got), cx);
    });
}

ui::Task<void> picking(ui::WeakEntity<Velmora> self, ui::AsyncApp app, Bound bound,
                       ui::Task<std::optional<std::vector<std::string>>> prompt) {
    std::optional<std::vector<std::string>> paths = co_await prompt;
    if (!paths) co_return;
    std::size_t left = 0;
    if (!self.update(app, [&](Velmora& pane, ui::Context<Velmora>&) {
            // Room is counted after the dialog closes, since attachments may have changed while it
            // was open. `left` stays 0 without a conversation, and nothing is read.
            if (bound.holds(pane) && bound.to) left = room(pane);
        })) {
        co_return;
    }
    if (left == 0) co_return;
    auto read = reader(std::move(*paths), left);
    co_await reading(std::move(self), std::move(app), std::move(bound), std::move(read));
}

}  // namespace

void Velmora::attach(std::vector<input::Picture> pictures, ui::Context<Velmora>& cx) {
    if (!workspace.current) return;
    for (input::Picture& picture : pictures) {
        const auto format = kept_format(picture.format);
        // The limit is tested again for each picture, because two readings may run at once: with 3
        // attached, both start with room for 1, and the later one's picture is dropped here
        // without a notice.
        if (attachments.size() >= kMostAttached || !format || !picture.bytes) continue;
        attachments.push_back(ui::Image::from_bytes(*format, *picture.bytes));
    }
    cx.notify();
}

void Velmora::attach_files(std::vector<std::string> paths, ui::Context<Velmora>& cx) {
    if (!workspace.current || room(*this) == 0) return;
    // Done before the reading starts, so a batch without pictures starts no background work.
    std::erase_if(paths, [](const std::string& p) { return !input::picture_format_of(p); });
    if (paths.empty()) return;
    Bound bound{stamp, workspace.current};
    cx.spawn([bound = std::move(bound), read = reader(std::move(paths), room(*this))](
                 ui::WeakEntity<Velmora> self, ui::AsyncApp app) mutable {
          return reading(std::move(self), std::move(app), std::move(bound), std::move(read));
      }).detach();
}

void Velmora::pick_images(ui::Context<Velmora>& cx) {
    menu.reset();
    cx.notify();
    // Noted before the dialog opens, so a choice made after switching conversations isn't attached
    // to the new one.
    Bound bound{stamp, workspace.current};
    auto prompt = cx.prompt_for_paths("Attach");
    cx.spawn([bound = std::move(bound), prompt = std::move(prompt)](ui::WeakEntity<Velmora> self,
                                                                    ui::AsyncApp app) mutable {
          return picking(std::move(self), std::move(app), std::move(bound), std::move(prompt));
      }).detach();
}
