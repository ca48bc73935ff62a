/*
 * Reads a ZIP archive held in memory through libzip, which is opened at run time on first use.
 * Archive::open loads the function table once per process and wraps the caller's bytes in a libzip
 * handle; find turns a name into an index, a size and a link flag, and copy streams that entry
 * into a file descriptor. The methods after open use the table without a load check, so they
 * depend on open having succeeded. Errors carry the loader's or libzip's text, or the system's
 * when writing fails.
 */
#include "platform/zip/zip.h"
#include "platform/library.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::zip {

namespace {

// libzip (and the OpenSSL it links) is opened by the first archive, at an update's install,
// rather than loaded with the program.
struct Library {
    // Each pointer takes its type from the declaration in zip.h, so calls through the table are
    // checked against the header. decltype does not evaluate its operand, so naming the functions
    // here creates no link-time reference to them.
    decltype(&::zip_discard) discard;
    decltype(&::zip_error_fini) error_fini;
    decltype(&::zip_error_init) error_init;
    decltype(&::zip_error_init_with_code) error_init_with_code;
    decltype(&::zip_error_strerror) error_strerror;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_file_get_external_attributes) file_get_external_attributes;
    decltype(&::zip_file_strerror) file_strerror;
    decltype(&::zip_fopen_index) fopen_index;
    decltype(&::zip_fread) fread;
    decltype(&::zip_get_num_entries) get_num_entries;
    decltype(&::zip_name_locate) name_locate;
    decltype(&::zip_open_from_source) open_from_source;
    decltype(&::zip_source_buffer_create) source_buffer_create;
    decltype(&::zip_source_free) source_free;
    decltype(&::zip_stat_index) stat_index;
    decltype(&::zip_stat_init) stat_init;
    decltype(&::zip_strerror) strerror;
};

// The outcome of the single load attempt. The table may be used only when ok is true; after a
// partial failure some of its pointers can still be null.
struct Loaded {
    Library library{};
    bool ok = false;
    std::string error;
};

// Tries every symbol even after a miss, since &= does not short-circuit; one false result is
// enough to leave ok false. A new libzip function needs both a field in Library and a line here.
Loaded load() {
    Loaded loaded;
    void* handle = platform::open_library("libzip.so.4", "libzip", loaded.error);
    if (!handle) return loaded;
    Library& l = loaded.library;
    std::string& e = loaded.error;
    bool all = true;
    all &= platform::take_symbol(handle, "libzip", "zip_discard", l.discard, e);
    all &= platform::take_symbol(handle, "libzip", "zip_error_fini", l.error_fini, e);
    all &= platform::take_symbol(handle, "libzip", "zip_error_init", l.error_init, e);
    all &= platform::take_symbol(handle, "libzip", "zip_error_init_with_code",
                                 l.error_init_with_code, e);
    all &= platform::take_symbol(handle, "libzip", "zip_error_strerror", l.error_strerror, e);
    all &= platform::take_symbol(handle, "libzip", "zip_fclose", l.fclose, e);
    all &= platform::take_symbol(handle, "libzip", "zip_file_get_external_attributes",
                                 l.file_get_external_attributes, e);
    all &= platform::take_symbol(handle, "libzip", "zip_file_strerror", l.file_strerror, e);
    all &= platform::take_symbol(handle, "libzip", "zip_fopen_index", l.fopen_index, e);
    all &= platform::take_symbol(handle, "libzip", "zip_fread", l.fread, e);
    all &= platform::take_symbol(handle, "libzip", "zip_get_num_entries", l.get_num_entries, e);
    all &= platform::take_symbol(handle, "libzip", "zip_name_locate", l.name_locate, e);
    all &= platform::take_symbol(handle, "libzip", "zip_open_from_source", l.open_from_source, e);
    all &= platform::take_symbol(handle, "libzip", "zip_source_buffer_create",
                                 l.source_buffer_create, e);
    all &= platform::take_symbol(handle, "libzip", "zip_source_free", l.source_free, e);
    all &= platform::take_symbol(handle, "libzip", "zip_stat_index", l.stat_index, e);
    all &= platform::take_symbol(handle, "libzip", "zip_stat_init", l.stat_init, e);
    all &= platform::take_symbol(handle, "libzip", "zip_strerror", l.strerror, e);
    loaded.ok = all;
    return loaded;
}

// Threads that arrive during the first load wait for it and then share its result. A failed load
// is remembered as well: later calls get the same error and null, with no second attempt.
const Library* library(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

// Only called once an archive is open, so the library is there.
const Library& lib() {
    std::string unused;
    return *library(unused);
}

}  // namespace

// zip_discard frees the handle without writing changes, which suits an archive opened read-only.
// unique_ptr skips its deleter for null, so an Archive without a handle never gets as far as
// lib().
void Archive::Closer::operator()(::zip* archive) const { lib().discard(archive); }

std::optional<Archive> Archive::open(std::string_view bytes, std::string& error) {
    const Library* zip = library(error);
    if (!zip) return std::nullopt;
    zip_error_t failed;
    zip->error_init(&failed);
    // The 0 tells libzip not to free the buffer, which stays the caller's. ZIP_CHECKCONS below
    // makes the open fail when the archive's own records disagree with each other.
    zip_source_t* source = zip->source_buffer_create(bytes.data(), bytes.size(), 0, &failed);
    ::zip* archive =
        source ? zip->open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &failed) : nullptr;
    if (!archive) {
        error = zip->error_strerror(&failed);
        // A successful open takes over the source and releases it with the archive. After a failed
        // one it still belongs to this function. The message is copied before error_fini, which
        // frees the storage behind it.
        if (source) zip->source_free(source);
        zip->error_fini(&failed);
        return std::nullopt;
    }
    zip->error_fini(&failed);
    Archive opened;
    opened.archive_.reset(archive);
    return opened;
}

std::uint64_t Archive::entries() const {
    return static_cast<std::uint64_t>(lib().get_num_entries(archive_.get(), 0));
}

std::optional<Entry> Archive::find(std::string_view name, std::string& error) const {
    const Library& zip = lib();
    const std::string wanted(name);
    // libzip wants a terminated string, hence the copy of the view. With flags 0 the match is
    // case-sensitive and covers the whole path: "readme" does not find "docs/README".
    const zip_int64_t index = zip.name_locate(archive_.get(), wanted.c_str(), 0);
    zip_stat_t stat;
    zip.stat_init(&stat);
    // A negative index ends the test before the cast could turn it into a huge entry number. Both
    // calls leave their error on the archive handle, so one message lookup serves either.
    if (index < 0 ||
        zip.stat_index(archive_.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        error = zip.strerror(archive_.get());
        return std::nullopt;
    }
    Entry entry;
    entry.index = static_cast<std::uint64_t>(index);
    entry.name = stat.name ? stat.name : wanted;
    // libzip flags the fields it could fill. An unknown size becomes 0, so 0 alone does not prove
    // that the entry is empty.
    entry.size = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // Entries made on Unix keep their file mode in the upper 16 bits. For example, 0xA1FF0000
    // shifts to 0xA1FF, and the type mask leaves 0xA000, which is S_IFLNK. When the attributes
    // cannot be read or come from another system, the flag stays false.
    if (zip.file_get_external_attributes(archive_.get(), entry.index, 0, &system, &attributes) ==
            0 &&
        system == ZIP_OPSYS_UNIX)
        entry.symbolic_link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    return entry;
}

std::optional<std::uint64_t> Archive::copy(const Entry& entry, int fd, std::uint64_t max,
                                           std::string& error) const {
    const Library& zip = lib();
    zip_file_t* file = zip.fopen_index(archive_.get(), entry.index, 0);
    if (!file) {
        error = zip.strerror(archive_.get());
        return std::nullopt;
    }
    std::vector<char> buffer(64 * 1024);
    std::uint64_t written = 0;
    // Reaching max is not an error: the result is then max, whether the entry ended exactly there
    // or had more to give. On any failure the bytes already written stay in fd.
    while (written < max) {
        // Trims the last read to what max still allows. With max 100000, a full first read takes
        // 65536 bytes and the second asks for at most 34464.
        const std::uint64_t want = std::min<std::uint64_t>(buffer.size(), max - written);
        const zip_int64_t got = zip.fread(file, buffer.data(), want);
        if (got < 0) {
            error = zip.file_strerror(file);
            zip.fclose(file);
            return std::nullopt;
        }
        if (got == 0) break;
        // write may accept only part of the chunk, so done marks where the next call resumes. An
        // interrupted call is repeated with the same range.
        for (zip_int64_t done = 0; done < got;) {
            const ssize_t n = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0) {
                if (errno == EINTR) continue;
                error = std::strerror(errno);
                zip.fclose(file);
                return std::nullopt;
            }
            done += n;
        }
        written += static_cast<std::uint64_t>(got);
    }
    // Closing checks the entry's CRC once all of it was read.
    const int closed = zip.fclose(file);
    // zip_fclose returns a bare error code, so a temporary zip_error_t is built around it to get
    // the text.
    if (closed != 0) {
        zip_error_t failed;
        zip.error_init_with_code(&failed, closed);
        error = zip.error_strerror(&failed);
        zip.error_fini(&failed);
        return std::nullopt;
    }
    return written;
}

}  // namespace platform::zip
