/*
 * Keeps one account's avatars as slot files, the address digest choosing the slot and a newer
 * picture replacing whatever held it. Reads take no lock: a write fills a temporary file and
 * renames it over the slot, so a reader opens either the old file or the new one, whole. The mutex
 * orders writes against clearing.
 */
#include "bluesky/pictures/pictures.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files/files.h"

namespace bluesky::pictures {

namespace fs = std::filesystem;

std::shared_ptr<Disk> Disk::for_client(const std::optional<api::Client>& client) {
    if (!client) return nullptr;
    const api::Login& login = client->login();
    if (login.handle.empty()) return nullptr;
    const std::optional<fs::path> caches = platform::files::caches();
    if (!caches) return nullptr;
    // The zero byte keeps the two parts apart: without it "ab" with "c" and "a" with "bc" would
    // name the same folder.
    std::string account = login.url;
    account += '\0';
    account += login.handle;
    return std::make_shared<Disk>(*caches / "VelmoraDesktop" / "bluesky-avatars-v1" /
                                  platform::sha256_hex(account));
}

fs::path Disk::slot(std::uint8_t d0, std::uint8_t d1) const {
    // Eleven bits: bytes 0xfa and 0x3c give (2 << 8) | 0x3c, file "23c". The most is 0x7ff, so
    // three digits and the terminator fit `name`.
    const unsigned number = ((d0 & 7u) << 8) | d1;
    char name[4];
    std::snprintf(name, sizeof name, "%03x", number);
    return dir_ / name;
}

std::optional<std::string> Disk::read(const platform::Sha256Digest& digest,
                                      std::chrono::system_clock::time_point now) const {
    const fs::path path = slot(digest[0], digest[1]);
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::error_code error;
    const fs::file_time_type written = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    const auto age = now - std::chrono::file_clock::to_sys(written);
    if (age < std::chrono::seconds(0) || age > kFresh) return std::nullopt;
    char head[32];
    if (!in.read(head, sizeof head)) return std::nullopt;
    // Many addresses map to one slot, so the whole digest must match; another address's picture
    // counts as a miss.
    if (!std::equal(digest.begin(), digest.end(), reinterpret_cast<const unsigned char*>(head)))
        return std::nullopt;
    return bounded(in, kFileCap);
}

void Disk::write(const platform::Sha256Digest& digest, std::string_view body) {
    std::lock_guard lock(mutex_);
    if (cleared_ || body.size() > kFileCap) return;
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error) return;
    // Made in the slot's own folder, so the rename stays on one file system.
    std::string name = (dir_ / ".tmpXXXXXX").string();
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return;
    std::string bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
    bytes.append(body);
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call wrote nothing, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // The close stands first so that the descriptor is released even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.data(), slot(digest[0], digest[1]).c_str()) != 0)
        ::unlink(temp.data());
}

void Disk::clear() {
    {
        std::lock_guard lock(mutex_);
        // Taking the lock waits out a write in progress, and later ones see the flag, so the
        // folder can be removed without holding the lock.
        cleared_ = true;
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

}  // namespace bluesky::pictures
