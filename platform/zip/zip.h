#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace platform::zip {

// One entry of an archive, as its central directory describes it.
struct Entry {
    std::uint64_t index = 0;
    std::string name;
    std::uint64_t size = 0;  // uncompressed
    bool symbolic_link = false;
};

// A ZIP archive read from bytes in memory, which must outlive it. Failures carry the ZIP
// reader's own words.
class Archive {
public:
    static std::optional<Archive> open(std::string_view bytes, std::string& error);

    std::uint64_t entries() const;
    // The entry of exactly this name.
    std::optional<Entry> find(std::string_view name, std::string& error) const;
    // Decompresses the entry into the open file `fd`, stopping after `max` bytes; the number of
    // bytes written, or nothing on a read, integrity or write failure.
    std::optional<std::uint64_t> copy(const Entry& entry, int fd, std::uint64_t max,
                                      std::string& error) const;

private:
    struct Closer {
        void operator()(::zip* archive) const;
    };
    std::unique_ptr<::zip, Closer> archive_;
};

}  // namespace platform::zip
