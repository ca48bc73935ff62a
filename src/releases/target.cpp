#include "releases/target.h"

#include <algorithm>
#include <array>

namespace releases {

namespace {

// A thin 64-bit Mach-O file for arm64: the magic 0xFEEDFACF, then the CPU type 0x0100000C, both
// little-endian; a universal file starts otherwise.
bool thin_arm64(std::span<const std::uint8_t> head) {
    static constexpr std::array<std::uint8_t, 8> kMagic{0xCF, 0xFA, 0xED, 0xFE,
                                                        0x0C, 0x00, 0x00, 0x01};
    return head.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), head.begin());
}

#if defined(__aarch64__)
constexpr std::string_view kArchitecture = "aarch64";
constexpr std::uint16_t kElfMachine = 183;  // EM_AARCH64
#define VELMORA_ARCH "aarch64"
#else
constexpr std::string_view kArchitecture = "x86_64";
constexpr std::uint16_t kElfMachine = 62;  // EM_X86_64
#define VELMORA_ARCH "x86_64"
#endif

// A 64-bit little-endian ELF executable or position-independent executable for this machine. An
// ELF file names its architecture only in its machine field, 18 bytes in, so the check reads
// that far.
bool elf_of_this_machine(std::span<const std::uint8_t> head) {
    if (head.size() < 20) return false;
    const bool elf = head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool wide_little = head[4] == 2 && head[5] == 1 && head[6] == 1;
    const std::uint16_t type = static_cast<std::uint16_t>(head[16] | head[17] << 8);
    const std::uint16_t machine = static_cast<std::uint16_t>(head[18] | head[19] << 8);
    return elf && wide_little && (type == 2 || type == 3) && machine == kElfMachine;
}

constexpr Target kMacos{
    .os = "macos",
    .architecture = "arm64",
    .archive_suffix = "-macos-arm64.zip",
    .download_detail = "Download for Mac.",
    .no_download = "no Mac download",
    .ambiguous = "ambiguous Mac release",
    .wrong_executable = "expected a thin arm64 executable",
    .executable_head = 8,
    .executable_fits = &thin_arm64,
    .home_install_folder = "Applications",
    .system_install_folder = "/Applications",
    .minimum_system_key = "LSMinimumSystemVersion",
    .minimum_system_version = "12.0",
    .seal_entry = "Contents/_CodeSignature/CodeResources",
    .seal_verifier = "/usr/bin/codesign",
};

// Linux states no lowest system version in a bundle and seals no code: the Ed25519 signature
// over the archive's digest is what binds the bundle's bytes.
constexpr Target kLinux{
    .os = "linux",
    .architecture = kArchitecture,
    .archive_suffix = "-linux-" VELMORA_ARCH ".zip",
    .download_detail = "Download for Linux.",
    .no_download = "no Linux download",
    .ambiguous = "ambiguous Linux release",
    .wrong_executable = "expected a 64-bit " VELMORA_ARCH " ELF executable",
    .executable_head = 20,
    .executable_fits = &elf_of_this_machine,
    .home_install_folder = ".local/opt",
    .system_install_folder = "/opt",
    .minimum_system_key = std::nullopt,
    .minimum_system_version = "",
    .seal_entry = std::nullopt,
    .seal_verifier = std::nullopt,
};

}  // namespace

const Target& macos() { return kMacos; }
const Target& linux_target() { return kLinux; }

const Target& target() {
#if defined(__APPLE__)
    return kMacos;
#else
    return kLinux;
#endif
}

}  // namespace releases
