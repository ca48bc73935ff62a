/*
 * Pins the constants of the macOS and Linux release targets and checks how each tells its own
 * executables by the first bytes of a file. The macOS rule is tried on handwritten headers. The
 * Linux rule is tried on the head of the running test program, then on copies with a single byte
 * changed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "releases/target.h"

namespace {

// gcount() sets the final size, so a short file gives fewer bytes than asked and a missing one
// gives none.
std::vector<std::uint8_t> head_of(const char* path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(n);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

TEST(ReleaseTarget, EachSystemHasItsRow) {
    const releases::Target& mac = releases::macos();
    EXPECT_EQ(mac.os, "macos");
    EXPECT_EQ(mac.architecture, "arm64");
    EXPECT_EQ(mac.archive_suffix, "-macos-arm64.zip");
    EXPECT_EQ(mac.download_detail, "Download for Mac.");
    EXPECT_EQ(mac.no_download, "no Mac download");
    EXPECT_EQ(mac.ambiguous, "ambiguous Mac release");
    EXPECT_EQ(mac.wrong_executable, "expected a thin arm64 executable");
    EXPECT_EQ(mac.minimum_system_key, "LSMinimumSystemVersion");
    EXPECT_EQ(mac.seal_entry, "Contents/_CodeSignature/CodeResources");

    const releases::Target& linux = releases::linux_target();
    EXPECT_EQ(linux.os, "linux");
    // Built from the target's own architecture, which is not pinned here as arm64 is above.
    EXPECT_EQ(linux.archive_suffix, "-linux-" + std::string(linux.architecture) + ".zip");
    EXPECT_EQ(linux.download_detail, "Download for Linux.");
    EXPECT_EQ(linux.home_install_folder, ".local/opt");
    EXPECT_EQ(linux.system_install_folder, "/opt");
    EXPECT_FALSE(linux.seal_verifier);
#if defined(__linux__)
    // Compares addresses: target() must return this very object, not an equal copy.
    EXPECT_EQ(&releases::target(), &linux);
#endif
}

TEST(ReleaseTarget, TellsItsExecutablesApart) {
    const std::vector<std::uint8_t> thin{0xCF, 0xFA, 0xED, 0xFE, 0x0C, 0x00, 0x00, 0x01};
    const std::vector<std::uint8_t> x86_64_macho{0xCF, 0xFA, 0xED, 0xFE, 0x07, 0x00, 0x00, 0x01};
    const std::vector<std::uint8_t> universal{0xCA, 0xFE, 0xBA, 0xBE, 0x00, 0x00, 0x00, 0x02};
    const releases::Target& mac = releases::macos();
    EXPECT_TRUE(mac.executable_fits(thin));
    EXPECT_FALSE(mac.executable_fits(x86_64_macho));
    EXPECT_FALSE(mac.executable_fits(universal));
    // The magic and the CPU type take eight bytes, so seven cut the type short.
    EXPECT_FALSE(mac.executable_fits({thin.data(), 7}));

    // This test program is an executable of this machine.
    const releases::Target& linux = releases::linux_target();
    std::vector<std::uint8_t> self = head_of("/proc/self/exe", linux.executable_head);
    EXPECT_TRUE(linux.executable_fits(self));
    EXPECT_FALSE(linux.executable_fits(thin));
    // The ELF machine field takes bytes 18 and 19, so 19 bytes hold only half of it.
    EXPECT_FALSE(linux.executable_fits({self.data(), 19}));
    std::vector<std::uint8_t> other_machine = self;
    // Changes one bit of the machine number; 0x3E for x86-64, for example, becomes 0x7E.
    other_machine[18] ^= 0x40;
    EXPECT_FALSE(linux.executable_fits(other_machine));
    std::vector<std::uint8_t> relocatable = self;
    relocatable[16] = 1;  // an object file, not an executable
    EXPECT_FALSE(linux.executable_fits(relocatable));
}
