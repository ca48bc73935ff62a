#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/messenger.h"
#include "api/result.h"
#include "releases/releases.h"
#include "ui/context.h"

class Desktop;

// The self-updater of an installed copy that talks to the production service: it checks for a
// newer signed release at start and every 6 hours, offers it (or, with automatic updates on,
// downloads and verifies it), and swaps the new bundle in when the program quits.
namespace updater {

// The bundle layout's executable, under the bundle folder.
inline constexpr std::string_view EXEC = "Contents/MacOS/velmora-desktop";

// The running bundle and its executable's identity at launch.
struct Installed {
    std::filesystem::path path;  // canonical: the folder itself, not a link to it
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    api::Result<std::filesystem::path> install(const std::filesystem::path& caches,
                                               std::string_view archive, std::string_view running,
                                               std::string_view version) const;
};

// A downloaded and verified update waiting for the quit.
struct Pending {
    releases::Artifact artifact;
    std::string archive;  // exactly `artifact.size` bytes, of digest `artifact.sha256`
};

// The application-wide state of the updater; present only while it runs.
struct Updates {
    Installed installed;
    std::filesystem::path home;
    std::optional<Pending> pending;
    std::uint64_t generation = 0;  // checks started
    bool automatic = false;
};

// Called once by the root view as it is built; leaves the updater off, silently, unless this is
// an installed copy of the effective user talking to the production address.
void start(Desktop& desktop, ui::Context<Desktop>& cx);
// The same with the running executable given: the place tests put a fake install tree.
void start_at(Desktop& desktop, ui::Context<Desktop>& cx, const std::filesystem::path& executable);
// Starts one check; only the result of the latest check started is applied.
void check(ui::Context<Desktop>& cx);
// Switches automatic updates and saves the choice.
void toggle(Desktop& desktop, ui::Context<Desktop>& cx);

// The opt-in file; automatic updates are on only when it holds exactly "on\n".
std::filesystem::path opt_in_file(const std::filesystem::path& home);
bool opted_in(const std::filesystem::path& home);
// Where install work folders go.
std::filesystem::path cache_folder(const std::filesystem::path& home);

// (device, inode) of a regular file of the effective user, not following a link.
api::Result<std::pair<std::int64_t, std::uint64_t>> identity(const std::filesystem::path& path);
// The installed bundle of a canonical executable path, when it is one this updater may replace.
api::Result<Installed> locate(const std::filesystem::path& executable,
                              const std::filesystem::path& home);
// The bundle's Info.plist names this program at `version`, and its executable fits this system.
api::Result<std::monostate> validate_bundle(const std::filesystem::path& bundle,
                                            std::string_view version);

// The offer of a newer version `version`, with automatic updates on or off.
api::Update offer(std::string_view version, bool automatic);

// The quit hook's work: installs the pending update when automatic updates are still on.
void install_on_quit(ui::App& app);

}  // namespace updater
