#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace input {

enum class ImageFormat : uint8_t { Png, Jpeg, Webp, Gif, Other };

// A picture as the clipboard carries it: encoded bytes with their format, never decoded here.
struct Picture {
    ImageFormat format = ImageFormat::Png;
    std::string mime_type;  // what the clipboard called it, for formats made elsewhere
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    uint64_t id = 0;  // derived from the bytes
};

// The entries of one clipboard item, in order.
struct FilePaths {
    std::vector<std::string> paths;
};
using ClipboardEntry = std::variant<std::string, Picture, FilePaths>;
struct ClipboardItem {
    std::vector<ClipboardEntry> entries;
    // The text of the item: its text entries joined; nothing when it has none.
    std::optional<std::string> text() const;
};

// Picture files bigger than this are not read.
inline constexpr uintmax_t kMaxPictureFileBytes = 20 * 1024 * 1024;

// The picture format a file name's extension names ("png", "jpg"/"jpeg", "webp", "gif", any
// letter case); nothing for any other name.
std::optional<ImageFormat> picture_format_of(const std::filesystem::path& path);

// Why a picture file was not read.
enum class PictureFault : uint8_t {
    NotAPicture,  // no picture extension: not even looked at
    NotAFile,     // missing, a folder, a pipe or a device
    TooLarge,     // over kMaxPictureFileBytes
    Unreadable,   // the read failed
};

// Reads a picture file: it must have a picture extension, be a regular file and hold at most
// kMaxPictureFileBytes. Blocks on the disk: call it off the UI thread.
std::variant<Picture, PictureFault> read_picture_file(const std::filesystem::path& path);
// The same, without the reason.
std::optional<Picture> image_file(const std::filesystem::path& path);

// A stable identifier of encoded picture bytes.
uint64_t picture_id(const std::vector<uint8_t>& bytes);

}  // namespace input
