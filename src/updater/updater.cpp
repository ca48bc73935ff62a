/*
 * Looks for newer releases at launch and every six hours, and keeps the offer and any downloaded
 * archive for the install on quit. start_at() runs once, for an app that locate() accepts: it sets
 * the Updates global, which the other steps read, before it registers the quit hook and calls
 * check(). check() raises the generation, runs look() in the background and hands the outcome to
 * apply(), which drops it if a newer check has begun. toggle() saves the preference first and then
 * checks again under it.
 */
#include "updater/updater.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "desktop/desktop.h"
#include "main/velmora.h"
#include "platform/crypto/digest.h"
#include "platform/files/files.h"
#include "releases/settings.h"
#include "releases/target.h"

namespace updater {

namespace {

using api::unexpected;
namespace fs = std::filesystem;

constexpr auto kEvery = std::chrono::hours(6);
constexpr const char* kNotSaved = "Couldn’t save your update preference.";

api::Failure failure(std::string text) { return api::Failure(std::move(text)); }

// What a check found: an offer, with the download when automatic updates are on, or none.
struct Found {
    // `pending` is empty when automatic updates are off, as nothing was downloaded.
    api::Update update;
    std::optional<Pending> pending;
};
using Outcome = api::Result<std::optional<Found>>;

// Runs on the background executor, so it gets the setting by value and touches no app state. An
// error, an empty value and a Found are three different outcomes, and apply() tells them apart.
Outcome look(bool automatic) {
    auto latest = releases::latest(releases::RUNNING);
    if (!latest) return unexpected(std::move(latest).error());
    if (!*latest) return std::optional<Found>();
    releases::Artifact artifact = std::move(**latest);
    if (!automatic)
        return std::optional<Found>(Found{offer(artifact.version, false), std::nullopt});
    auto archive = artifact.download();
    if (!archive) return unexpected(std::move(archive).error());
    // Made before the return below moves `artifact` away, since it reads the version from it.
    api::Update update = offer(artifact.version, true);
    return std::optional<Found>(
        Found{std::move(update), Pending{std::move(artifact), std::move(*archive)}});
}

void redraw(Desktop& desktop, ui::Context<Desktop>& cx) {
    // The inner view is notified as well as the desktop, so that both are drawn with the new
    // state.
    if (desktop.current)
        desktop.current->update(cx, [](Velmora&, ui::Context<Velmora>& pcx) { pcx.notify(); });
    cx.notify();
}

void apply(Desktop& desktop, std::uint64_t generation, Outcome outcome, ui::Context<Desktop>& cx) {
    const Updates* updates = cx.try_global<Updates>();
    // If check 4 starts while 3 is still loading, the global holds 4 and the outcome of 3 is
    // dropped here, whichever finishes first.
    if (!updates || updates->generation != generation) return;  // a newer check is under way
    std::optional<Pending> pending;
    if (!outcome) {
        std::fprintf(stderr, "Desktop update unavailable: %s\n", outcome.error().text().c_str());
        desktop.update.reset();
    } else if (!*outcome) {
        desktop.update.reset();
    } else {
        desktop.update = std::move((*outcome)->update);
        pending = std::move((*outcome)->pending);
    }
    // Also runs with an empty `pending`, so a failed check or one that finds nothing drops an
    // earlier archive along with its offer.
    cx.update_global<Updates>([&](Updates& u, ui::App&) { u.pending = std::move(pending); });
    redraw(desktop, cx);
}

bool same_components(const fs::path& a, const fs::path& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

fs::path folder_or(std::optional<fs::path> folder, const fs::path& home, const char* fallback) {
    // The fallback is relative to the home folder and is used when the platform names no folder of
    // its own.
    return folder ? *folder : home / fallback;
}

}  // namespace

// For version 1.4.0 the automatic offer is titled "1.4.0 is ready" and leads to the docs. The
// other is "Update to 1.4.0" and leads to the file "velmora-desktop-1.4.0" with the target's
// archive suffix.
api::Update offer(std::string_view version, bool automatic) {
    const std::string v(version);
    if (automatic)
        return {v, "/docs/desktop#updates", v + " is ready", "Installs when you quit. Learn more."};
    return {v,
            "/desktop/files/velmora-desktop-" + v + std::string(releases::target().archive_suffix),
            "Update to " + v, std::string(releases::target().download_detail)};
}

fs::path opt_in_file(const fs::path& home) {
    return folder_or(platform::files::application_support(), home, ".config") / "Velmora" /
           "automatic-updates";
}

fs::path cache_folder(const fs::path& home) {
    return folder_or(platform::files::caches(), home, ".cache") / "VelmoraDesktop";
}

bool opted_in(const fs::path& home) {
    std::string bytes;
    // read_file gives a false value on success. The content must match exactly, so a missing file,
    // "off" or "on" without its newline all mean that automatic updates are off.
    return !platform::files::read_file(opt_in_file(home), bytes) && bytes == "on\n";
}

// Gives the device and inode that tell one file from another at the same path. lstat does not
// follow a symbolic link, so a link in place of the executable is refused as not a regular file.
api::Result<std::pair<std::int64_t, std::uint64_t>> identity(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return unexpected(failure(std::generic_category().message(errno)));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return unexpected(failure("not our executable"));
    return std::pair<std::int64_t, std::uint64_t>(static_cast<std::int64_t>(info.st_dev),
                                                  static_cast<std::uint64_t>(info.st_ino));
}

api::Result<Installed> locate(const fs::path& executable, const fs::path& home) {
    const releases::Target& here = releases::target();
    const fs::path inside = executable.relative_path();
    // Three steps up are taken below, so the path needs at least three names. With exactly three,
    // as in "/a/b/c", the bundle comes out as "/", which the next check refuses.
    if (std::distance(inside.begin(), inside.end()) < 3)
        return unexpected(failure("not in an app"));
    const fs::path bundle = executable.parent_path().parent_path().parent_path();
    if (!bundle.has_relative_path()) return unexpected(failure("no Applications folder"));
    const fs::path folder = bundle.parent_path();
    // The bundle must lie directly in one of the two folders; a subfolder of them does not match.
    if (!same_components(folder, home / here.home_install_folder) &&
        !same_components(folder, fs::path(here.system_install_folder)))
        return unexpected(failure("not in an install folder"));
    const std::string name = bundle.filename().string();
    if (name != "Velmora Desktop.app" && name != "Velmora.app")
        return unexpected(failure("not a bundle of ours"));
    // Ties the three steps up to the real layout: going back down from the bundle must lead to the
    // same executable.
    if (!same_components(executable, bundle / EXEC))
        return unexpected(failure("not the bundle's executable"));
    struct stat info {};
    if (::stat(bundle.c_str(), &info) != 0)
        return unexpected(failure(std::generic_category().message(errno)));
    if (info.st_uid != ::geteuid()) return unexpected(failure("the bundle is someone else's"));
    auto launched = identity(executable);
    if (!launched) return unexpected(std::move(launched).error());
    // install() compares these two numbers with the executable found at quit.
    return Installed{bundle, launched->first, launched->second};
}

void start(Desktop& desktop, ui::Context<Desktop>& cx) {
    std::error_code error;
    // The link in /proc is resolved to the real path, which locate() needs for its comparison of
    // names. If that fails, no updates are started.
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error) return;
    start_at(desktop, cx, executable);
}

void start_at(Desktop& desktop, ui::Context<Desktop>& cx, const fs::path& executable) {
    if (desktop.url != releases::PRODUCTION) return;
    // The global doubles as the mark that updates have started, which prevents a second timer and
    // quit hook.
    if (cx.has_global<Updates>()) return;
    const std::optional<fs::path> home = platform::files::home();
    if (!home) return;
    auto installed = locate(executable, *home);
    if (!installed) return;
    // Must come before check(), which updates this global. The generation starts at 0, so the
    // first check is number 1.
    cx.set_global(Updates{std::move(*installed), *home, std::nullopt, 0, opted_in(*home)});
    cx.on_quit([](ui::App& app) { install_on_quit(app); });
    check(cx);
    cx.spawn([](ui::WeakEntity<Desktop> self, ui::AsyncApp app) -> ui::Task<void> {
          for (;;) {
              co_await app.timer(kEvery);
              // The update fails once the desktop is gone, and that ends the loop; the weak handle
              // does not keep the desktop alive.
              if (!self.update(app, [](Desktop&, ui::Context<Desktop>& dcx) { check(dcx); }))
                  co_return;
          }
      }).detach();
}

void check(ui::Context<Desktop>& cx) {
    std::uint64_t generation = 0;
    bool automatic = false;
    cx.update_global<Updates>([&](Updates& u, ui::App&) {
        // The number and the setting are taken in one step, so the background work belongs to
        // exactly this generation.
        generation = ++u.generation;
        automatic = u.automatic;
    });
    auto looked = cx.background_executor().spawn([automatic] { return look(automatic); });
    cx.spawn([looked = std::move(looked), generation](ui::WeakEntity<Desktop> self,
                                                      ui::AsyncApp app) mutable -> ui::Task<void> {
          Outcome outcome = co_await looked;
          // Does nothing if the desktop went away during the look; the outcome is then discarded.
          self.update(app, [&](Desktop& desktop, ui::Context<Desktop>& dcx) {
              apply(desktop, generation, std::move(outcome), dcx);
          });
      }).detach();
}

void toggle(Desktop& desktop, ui::Context<Desktop>& cx) {
    const Updates& updates = cx.global<Updates>();
    // Copied now, because the global is changed below and the old value is needed both for the
    // file and for the new setting.
    const bool was = updates.automatic;
    const fs::path file = opt_in_file(updates.home);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    bool saved = !error;
    if (saved) {
        // The temporary file lies in the folder of the real one, so both are on the same file
        // system, and its random name keeps two writers apart.
        const fs::path temp =
            file.parent_path() / (".tmp" + platform::random_letters_and_digits(6));
        saved = !platform::files::write_atomically(file, was ? "off\n" : "on\n", temp);
        if (!saved) fs::remove(temp, error);
    }
    if (saved) {
        cx.update_global<Updates>([&](Updates& u, ui::App&) {
            u.automatic = !was;
            // An archive fetched under the old setting is dropped. The check() below raises the
            // generation, so a look still running under that setting cannot bring one back.
            u.pending.reset();
        });
        desktop.update.reset();
        check(cx);
    } else {
        // Nothing in memory has changed at this point, so the setting in use stays as it was and
        // just the notice is new.
        desktop.notice = kNotSaved;
    }
    redraw(desktop, cx);
}

}  // namespace updater
