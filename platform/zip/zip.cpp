#include "platform/zip/zip.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::zip {

void Archive::Closer::operator()(::zip* archive) const { zip_discard(archive); }

std::optional<Archive> Archive::open(std::string_view bytes, std::string& error) {
    zip_error_t failed;
    zip_error_init(&failed);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &failed);
    ::zip* archive =
        source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failed) : nullptr;
    if (!archive) {
        error = zip_error_strerror(&failed);
        if (source) zip_source_free(source);
        zip_error_fini(&failed);
        return std::nullopt;
    }
    zip_error_fini(&failed);
    Archive opened;
    opened.archive_.reset(archive);
    return opened;
}

std::uint64_t Archive::entries() const {
    return static_cast<std::uint64_t>(zip_get_num_entries(archive_.get(), 0));
}

std::optional<Entry> Archive::find(std::string_view name, std::string& error) const {
    const std::string wanted(name);
    const zip_int64_t index = zip_name_locate(archive_.get(), wanted.c_str(), 0);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 ||
        zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        error = zip_strerror(archive_.get());
        return std::nullopt;
    }
    Entry entry;
    entry.index = static_cast<std::uint64_t>(index);
    entry.name = stat.name ? stat.name : wanted;
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive_.get(), entry.index, 0, &system, &attributes) ==
            0 &&
        system == ZIP_OPSYS_UNIX)
        entry.symbolic_link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    return entry;
}

std::optional<std::uint64_t> Archive::copy(const Entry& entry, int fd, std::uint64_t max,
                                           std::string& error) const {
    zip_file_t* file = zip_fopen_index(archive_.get(), entry.index, 0);
    if (!file) {
        error = zip_strerror(archive_.get());
        return std::nullopt;
    }
    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    while (written < max) {
        const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), max - written);
        const zip_int64_t got = zip_fread(file, buffer.data(), want);
        if (got < 0) {
            error = zip_file_strerror(file);
            zip_fclose(file);
            return std::nullopt;
        }
        if (got == 0) break;
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t n = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0) {
                if (errno == EINTR) continue;
                error = std::strerror(errno);
                zip_fclose(file);
                return std::nullopt;
            }
            done += n;
        }
        written += static_cast<std::uint64_t>(got);
    }
    // Closing checks the entry's CRC once all of it was read.
    const int closed = zip_fclose(file);
    if (closed != 0) {
        zip_error_t failed;
        zip_error_init_with_code(&failed, closed);
        error = zip_error_strerror(&failed);
        zip_error_fini(&failed);
        return std::nullopt;
    }
    return written;
}

}  // namespace platform::zip
