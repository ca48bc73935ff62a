#include "bundle.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "releases/target.h"
#include "updater/updater.h"

namespace update_test {

// libzip takes the entry data by pointer and reads it only in zip_close, so `entries` must stay
// alive and unchanged until then.
std::string make_zip(const std::vector<ZipEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    EXPECT_TRUE(archive) << zip_error_strerror(&error);
    // zip_close gives up the archive's reference to the buffer. This extra one keeps it alive so
    // the finished bytes can be read afterwards.
    zip_source_keep(out);
    for (const ZipEntry& entry : entries) {
        // A name ending in a slash is a folder; it carries no data, and its `bytes` are ignored.
        if (entry.name.ends_with('/')) {
            EXPECT_GE(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << entry.name;
            continue;
        }
        // The final 0 leaves the memory with the entry: libzip neither copies nor frees it.
        zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << entry.name;
        // Unix archives keep the file mode in the upper 16 bits of the external attributes, hence
        // the shift below. For a symbolic link, the entry's bytes are the path it points to.
        const zip_uint32_t mode = entry.symbolic_link ? (S_IFLNK | 0777) : (S_IFREG | 0644);
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                         ZIP_OPSYS_UNIX, mode << 16);
    }
    // The archive is written here, so the buffer has no usable content or size before this call.
    EXPECT_EQ(zip_close(archive), 0);
    std::string bytes;
    zip_stat_t stat;
    zip_source_stat(out, &stat);
    bytes.resize(stat.size);
    zip_source_open(out);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    // Drops the reference kept above, now that the bytes are copied out.
    zip_source_free(out);
    zip_error_fini(&error);
    return bytes;
}

// An empty `short_version` repeats `version`. A `skip` that matches none of the five keys leaves
// the list complete.
std::string info_plist(const std::string& version, const std::string& skip,
                       const std::string& short_version) {
    const std::pair<std::string, std::string> keys[] = {
        {"CFBundleIdentifier", "ai.velmora.desktop"},
        {"CFBundleExecutable", "velmora-desktop"},
        {"CFBundleVersion", version},
        {"CFBundleShortVersionString", short_version.empty() ? version : short_version},
        {"CFBundleName", "Velmora"},
    };
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : keys)
        if (key != skip) text += "  <key>" + key + "</key>\n  <string>" + value + "</string>\n";
    return text + "</dict>\n</plist>\n";
}

// Copies the first 64 bytes of the running test program, so the file begins with a header that is
// right for this machine. The marker after it tells one copy from another; the result can't be
// run.
std::string executable_bytes(const std::string& marker) {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string head(64, '\0');
    self.read(head.data(), static_cast<std::streamsize>(head.size()));
    return head + marker;
}

std::vector<ZipEntry> bundle_entries(const std::string& version, const std::string& marker) {
    std::vector<ZipEntry> entries{
        {"Velmora.app/", ""},
        {"Velmora.app/Contents/Info.plist", info_plist(version)},
        {"Velmora.app/Contents/Resources/Velmora.icns", "icns of " + version},
        {"Velmora.app/Contents/MacOS/velmora-desktop", executable_bytes(marker)},
    };
    // Only some targets name a seal entry; elsewhere the bundle goes without one.
    if (const auto seal = releases::target().seal_entry)
        entries.push_back({"Velmora.app/" + std::string(*seal), "seal"});
    return entries;
}

// Writes just the property list and the executable. Each stream is a temporary that closes at the
// end of its statement, so both files are complete on return.
void install_bundle(const std::filesystem::path& bundle, const std::string& version,
                    const std::string& marker) {
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    std::ofstream(bundle / "Contents/Info.plist") << info_plist(version);
    std::ofstream(bundle / updater::EXEC, std::ios::binary) << executable_bytes(marker);
}

// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace update_test
