// The install on quit: the waiting archive unpacked into a work folder beside the caches, both
// bundles proven, and the two bundle folders exchanged in one step.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/crypto/codecs.h"
#include "platform/crypto/digest.h"
#include "platform/files/exchange.h"
#include "platform/plist/plist.h"
#include "platform/zip/zip.h"
#include "releases/target.h"
#include "updater/updater.h"

// POSIX leaves this declaration to the program. seal_holds() passes it on, so the verifier runs
// with this process's environment.
extern char** environ;

namespace updater {

namespace {

using api::unexpected;
namespace fs = std::filesystem;

// Compared with all entries of the archive, including those that are not unpacked. The message in
// install() spells the number out, so change both together.
constexpr std::uint64_t kMaxEntries = 48;

api::Failure failure(std::string text) { return api::Failure(std::move(text)); }
// Takes the error number as an argument because some calls, such as posix_spawn, return it instead
// of setting errno.
api::Failure system_failure(int error) { return failure(std::strerror(error)); }

// `name` is relative to the bundle folder, `limit` is the largest size taken in bytes, and `mode`
// is the file's final permissions.
struct Part {
    std::string_view name;
    std::uint64_t limit;
    mode_t mode;
};

// The files taken from the archive, in order; every other entry is left out.
std::vector<Part> parts() {
    // The limits are 64 KiB for the property list and 4 MiB for the icon; below, 1 MiB for the
    // seal and 128 MiB for the executable.
    std::vector<Part> list{{"Contents/Info.plist", 0x10000, 0644},
                           {"Contents/Resources/Velmora.icns", 0x400000, 0644}};
    if (const auto seal = releases::target().seal_entry) list.push_back({*seal, 0x100000, 0644});
    list.push_back({EXEC, 0x8000000, 0755});
    return list;
}

// Compares the names in the paths without looking at the disk. Doubled slashes make no difference,
// but a trailing slash adds an empty component, and paths of different lengths are unequal.
bool same_components(const fs::path& a, const fs::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

api::Result<std::monostate> unpack_part(const platform::zip::Archive& archive, const Part& part,
                                        const fs::path& bundle) {
    std::string error;
    // The archive's top folder has a fixed name, while `bundle` may be called something else; just
    // the part's own name is carried over.
    const auto entry = archive.find("Velmora.app/" + std::string(part.name), error);
    if (!entry) return unexpected(failure(error));
    // A folder is told by its name's ending. Together with the size test below, this leaves plain
    // files of 1 byte up to and including the limit.
    const bool folder = entry->name.ends_with('/') || entry->name.ends_with('\\');
    if (folder || entry->symbolic_link || entry->size == 0 || entry->size > part.limit)
        return unexpected(releases::condition("archive entry " + std::string(part.name) +
                                              " is a file of 1 byte to its limit"));
    const fs::path target = bundle / part.name;
    std::error_code made;
    fs::create_directories(target.parent_path(), made);
    if (made) return unexpected(failure(made.message()));
    // O_EXCL makes the open fail if the name already exists, even as a symbolic link, so nothing
    // is overwritten. The umask may narrow the mode given here, which is why fchmod sets the final
    // one later.
    const int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return unexpected(system_failure(errno));
    // The bound is one byte above the stated size, so an entry stated as 100 bytes that holds more
    // can reach 101 and fail the comparison below. A bound of 100 could not tell the two apart.
    const auto copied = archive.copy(*entry, fd, entry->size + 1, error);
    api::Result<std::monostate> result = std::monostate{};
    if (!copied) {
        result = unexpected(failure(error));
    } else if (*copied != entry->size) {
        result = unexpected(
            releases::condition("archive entry " + std::string(part.name) + " holds its size",
                                releases::shown(*copied), releases::shown(entry->size)));
    } else if (::fchmod(fd, part.mode) != 0 || ::fsync(fd) != 0) {
        // Reached when the mode cannot be set or the data cannot be flushed to disk; both must
        // succeed before the bundle may be exchanged.
        result = unexpected(system_failure(errno));
    }
    // The file is closed on failure too, but an error from closing is reported only if nothing
    // failed earlier, so the first cause is kept.
    if (::close(fd) != 0 && result) result = unexpected(system_failure(errno));
    return result;
}

api::Result<std::monostate> seal_holds(const fs::path& bundle, std::string_view verifier) {
    const std::string program(verifier), path = bundle.string();
    // The array points into `program` and `path`, so both strings must live until the child is
    // started. The arguments go to the program directly, with no shell to split a path that
    // contains spaces.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--verify"),
                    const_cast<char*>("--strict"),      const_cast<char*>("--deep"),
                    const_cast<char*>(path.c_str()),    nullptr};
    pid_t child = 0;
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ))
        return unexpected(system_failure(error));
    int status = 0;
    // Blocks until the child ends; a signal that interrupts the wait just repeats it.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return unexpected(system_failure(errno));
    // A verifier killed by a signal has no exit status and counts as a failure, like a nonzero
    // status.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return unexpected(failure("invalid app seal"));
    return std::monostate{};
}

// Removes the work folders of earlier installs, so that only the newest old bundle is kept.
void forget_older(const fs::path& caches, const fs::path& kept) {
    std::error_code error;
    // increment() sets `error` afresh, so a folder that cannot be removed is passed over, while a
    // failure to list the caches ends the loop.
    for (fs::directory_iterator it(caches, error), end; !error && it != end; it.increment(error)) {
        const fs::path found = it->path();
        if (found.filename().string().starts_with("previous-") && found != kept &&
            it->is_directory(error) && !it->is_symlink(error))
            fs::remove_all(found, error);
    }
}

}  // namespace

// Checks a bundle from its property list, the first bytes of its executable and, where there is a
// verifier, its seal. install() calls it for the new bundle with the new version and for the
// installed one with the running version.
api::Result<std::monostate> validate_bundle(const fs::path& bundle, std::string_view version) {
    const releases::Target& here = releases::target();
    std::vector<std::pair<std::string_view, std::string>> wanted{
        {"CFBundleIdentifier", "ai.velmora.desktop"},
        {"CFBundleExecutable", "velmora-desktop"},
        {"CFBundleVersion", std::string(version)},
        {"CFBundleShortVersionString", std::string(version)}};
    if (here.minimum_system_key)
        wanted.emplace_back(*here.minimum_system_key, std::string(here.minimum_system_version));
    std::string error;
    const auto texts = platform::plist::read_texts(bundle / "Contents/Info.plist", error);
    // A property list that cannot be read is reported under the first wanted key, with the
    // reader's error inside.
    if (!texts)
        return unexpected(failure(error).wrapped(
            api::Message{"unexpected " + std::string(wanted.front().first)}));
    for (const auto& [key, value] : wanted) {
        const auto found = texts->find(std::string(key));
        std::string text = found == texts->end() ? std::string() : found->second;
        // White space at the end of a value is ignored; at the start it still makes a mismatch.
        // The cast keeps isspace defined for bytes above 0x7F.
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (found == texts->end() || text != value)
            return unexpected(failure("unexpected " + std::string(key)));
    }

    const int fd = ::open((bundle / EXEC).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return unexpected(system_failure(errno));
    std::vector<std::uint8_t> head(here.executable_head);
    std::size_t got = 0;
    // read() may return fewer bytes than asked for, so it repeats until the head is full. End of
    // file and errors other than EINTR leave `got` short, which is refused below.
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got != head.size())
        return unexpected(failure("the executable ends before its first " +
                                  std::to_string(head.size()) + " bytes"));
    if (!here.executable_fits(head)) return unexpected(failure(std::string(here.wrong_executable)));

    // Where the system seals code, the seal covers the whole bundle; elsewhere the release's
    // signature over the archive's digest already binds every byte unpacked from it.
    if (here.seal_verifier) return seal_holds(bundle, *here.seal_verifier);
    return std::monostate{};
}

// Unpacks and checks the new bundle before touching the installed one, then exchanges them. On
// success the result is the work folder, which by then holds the old bundle; on failure that
// folder is removed.
api::Result<fs::path> Installed::install(const fs::path& caches, std::string_view archive_bytes,
                                         std::string_view running, std::string_view version) const {
    std::error_code error;
    fs::create_directories(caches, error);
    if (error) return unexpected(failure(error.message()));
    std::string pattern = (caches / ("previous-" + std::string(running) + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so `work` must be read from `pattern` afterwards. For
    // running version 1.2.0 the name is "previous-1.2.0-" and six characters, and forget_older()
    // finds it by that prefix.
    if (!::mkdtemp(pattern.data())) return unexpected(system_failure(errno));
    const fs::path work = pattern;
    bool exchanged = false;
    // The steps sit in a lambda so that an early return from any of them still reaches the cleanup
    // below.
    auto result = [&]() -> api::Result<fs::path> {
        const fs::path bundle = work / "Velmora Desktop.app";
        std::string zip_error;
        auto archive = platform::zip::Archive::open(archive_bytes, zip_error);
        if (!archive) return unexpected(failure(zip_error));
        if (archive->entries() > kMaxEntries)
            return unexpected(releases::condition("at most 48 archive entries",
                                                  releases::shown(archive->entries()),
                                                  releases::shown(kMaxEntries)));
        // create_directory returns false without an error when the folder is already there, hence
        // the two messages.
        if (!fs::create_directory(bundle, error))
            return unexpected(failure(error ? error.message() : "the new bundle already exists"));
        for (const Part& part : parts()) {
            auto unpacked = unpack_part(*archive, part, bundle);
            if (!unpacked) return unexpected(std::move(unpacked).error());
        }
        if (auto valid = validate_bundle(bundle, version); !valid)
            return unexpected(std::move(valid).error());

        std::string lock_error;
        // Taken after the slow unpacking and kept until the lambda returns, so it spans the checks
        // of the installed bundle and the exchange.
        const auto lock = platform::files::FolderLock::try_take(path, lock_error);
        if (!lock) return unexpected(failure(lock_error));
        // Resolves symbolic links as they are now; a different result means the path no longer
        // leads where it did at launch.
        const fs::path canonical = fs::canonical(path, error);
        if (error || !same_components(canonical, path))
            return unexpected(failure("installed app changed since launch"));
        auto now = identity(path / EXEC);
        if (!now) return unexpected(std::move(now).error());
        // locate() recorded the device and inode at launch. An executable replaced since then is
        // normally another inode, even at the same path.
        if (now->first != device || now->second != inode)
            return unexpected(failure("installed app changed since launch"));
        if (auto valid = validate_bundle(path, running); !valid)
            return unexpected(std::move(valid).error());
        if (const std::error_code swapped = platform::files::exchange(bundle, path))
            return unexpected(failure(swapped.message()));
        // Must follow the exchange directly: from here on `work` holds the old bundle, and the
        // cleanup below would delete it if this were still false.
        exchanged = true;
        return work;
    }();
    if (!exchanged) {
        fs::remove_all(work, error);
        return result;
    }
    // Runs only after a successful exchange, so a failed install leaves the earlier old bundles in
    // place.
    forget_older(caches, work);
    return result;
}

void install_on_quit(ui::App& app) {
    const Updates* updates = app.try_global<Updates>();
    // The opt-in file is read again at quit, so a preference changed on disk since launch counts
    // as well as the one in memory.
    if (!updates || !updates->automatic || !opted_in(updates->home) || !updates->pending) return;
    std::optional<Pending> pending;
    // Moves the archive out of the global and leaves it empty, so a second call would find nothing
    // to install.
    app.update_global<Updates>(
        [&](Updates& u, ui::App&) { pending = std::exchange(u.pending, {}); });
    const Updates& now = app.global<Updates>();
    // Starts as a failure and is replaced only when both size and digest match. The size comes
    // first, which spares hashing an archive of the wrong length.
    api::Result<fs::path> installed = unexpected(failure("wrong Desktop archive"));
    if (pending->archive.size() == pending->artifact.size &&
        platform::sha256(platform::bytes_of(pending->archive)) == pending->artifact.sha256)
        installed = now.installed.install(cache_folder(now.home), pending->archive,
                                          releases::RUNNING, pending->artifact.version);
    // A failed install is only printed; nothing is thrown or returned to the quit.
    if (!installed)
        std::fprintf(stderr, "Desktop update skipped: %s\n", installed.error().full_text().c_str());
}

}  // namespace updater
