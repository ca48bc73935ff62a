/*
 * Reads picture files into memory as encoded bytes and joins the text of clipboard items. A read
 * runs its checks from cheap to costly: the extension, the kind of file, the size, and then the
 * bytes in chunks under the same limit. Its result carries either the picture with an id hashed
 * from its bytes or the reason for refusing it.
 */
#include "input/picture.h"

#include <fstream>
#include <system_error>

namespace input {

std::optional<std::string> ClipboardItem::text() const {
    std::optional<std::string> out;
    for (const auto& entry : entries) {
        if (const auto* text = std::get_if<std::string>(&entry)) {
            // Created at the first text entry, so an item with an empty text entry gives an empty
            // string and one without text entries gives nothing.
            if (!out) out.emplace();
            *out += *text;
        }
    }
    return out;
}

std::optional<ImageFormat> picture_format_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The last dot counts: "photo.final.JPG" gives "jpg" after lowering.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    for (char& c : ext) {
        // Lowers ASCII letters by hand, so the result doesn't depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (ext == "png") return ImageFormat::Png;
    if (ext == "jpg" || ext == "jpeg") return ImageFormat::Jpeg;
    if (ext == "webp") return ImageFormat::Webp;
    if (ext == "gif") return ImageFormat::Gif;
    return std::nullopt;
}

std::variant<Picture, PictureFault> read_picture_file(const std::filesystem::path& path) {
    const auto format = picture_format_of(path);
    if (!format) return PictureFault::NotAPicture;
    // A named pipe or device could block or never end; a huge file would fill memory.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // status follows symbolic links, so a link to a regular file passes.
    if (ec || !std::filesystem::is_regular_file(status)) return PictureFault::NotAFile;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return PictureFault::Unreadable;
    if (size > kMaxPictureFileBytes) return PictureFault::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return PictureFault::Unreadable;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // The size has been checked by now, so this reserves at most kMaxPictureFileBytes.
    bytes->reserve(size);
    char buffer[64 * 1024];
    while (in) {
        in.read(buffer, sizeof buffer);
        // The last read usually falls short and sets the stream's fail state, but its bytes still
        // count and are appended before the loop tests the stream.
        const auto got = static_cast<size_t>(in.gcount());
        // The file may have grown since it was measured.
        if (bytes->size() + got > kMaxPictureFileBytes) return PictureFault::TooLarge;
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    // Reaching the end sets eof and fail, which is the normal way out; bad is what marks a real
    // read error.
    if (in.bad()) return PictureFault::Unreadable;
    Picture picture;
    picture.format = *format;
    picture.id = picture_id(*bytes);
    picture.bytes = std::move(bytes);
    return picture;
}

std::optional<Picture> image_file(const std::filesystem::path& path) {
    auto read = read_picture_file(path);
    if (auto* picture = std::get_if<Picture>(&read)) return std::move(*picture);
    return std::nullopt;
}

uint64_t picture_id(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    // The product wraps modulo 2^64, as unsigned arithmetic defines, so equal bytes give equal
    // ids.
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace input
