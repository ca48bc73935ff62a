/*
 * Stores settings by reading the whole JSON file, changing one member in memory and writing the
 * whole file back. set and set_for each hand a small edit to change, which takes the shared lock,
 * calls read, runs the edit and replaces the file. get goes through read as well but takes no
 * lock. The file's text is the sole state shared between calls: nothing is cached, so each get
 * parses the file afresh.
 */
#include "preferences/preferences.h"

#include <functional>
#include <system_error>

#include "api/json.h"
#include "platform/files/files.h"
#include "platform/log.h"

namespace preferences {

namespace {

// Runs one change of the file under the lock. The file is read first; when that fails nothing is
// written, so a file this version cannot understand is never replaced.
void change(std::string_view key, const std::function<void(Json&)>& apply) {
    // With no settings path the change is dropped without a log line.
    const auto path = file();
    if (!path) return;
    // Declared outside the locked block so that logging happens after the lock is released.
    std::optional<std::string> failure;
    {
        std::lock_guard guard(writing());
        Contents contents = read(*path);
        if (!contents.ok()) {
            failure = std::move(contents.failure);
        } else {
            // The edit runs with the lock held, so it must not call set or set_for, which would
            // lock the same mutex again.
            apply(contents.object);
            std::string bytes;
            try {
                // Serialising can throw; caught here, before anything touches the disk, it leaves
                // the existing file as it was.
                bytes = contents.object.dump(2);
            } catch (const Json::exception& e) {
                failure = e.what();
            }
            if (!failure) {
                std::error_code error;
                std::filesystem::create_directories(path->parent_path(), error);
                if (!error) {
                    std::filesystem::path temp = *path;
                    // Replaces the extension ".json", so "desktop.json" gives "desktop.json.tmp"
                    // in the same folder.
                    temp.replace_extension("json.tmp");
                    error = platform::files::write_atomically(*path, bytes, temp);
                }
                if (error) failure = error.message();
            }
        }
    }
    if (failure) {
        platform::log_problem(
            "velmora: couldn't save " + std::string(key) + " to " + path->string() + ": ",
            *failure);
    }
}

}  // namespace

std::mutex& writing() {
    static std::mutex lock;
    return lock;
}

std::optional<std::filesystem::path> file() {
    // The settings belong to the user's home; without one there is no settings file.
    if (!platform::files::home()) return std::nullopt;
    auto folder = platform::files::application_support();
    if (!folder) return std::nullopt;
    return *folder / "Velmora" / "desktop.json";
}

Contents read(const std::filesystem::path& path) {
    Contents contents;
    std::string bytes;
    if (auto error = platform::files::read_file(path, bytes)) {
        // A missing file is no failure, which lets the first change start from an empty object and
        // create the file.
        if (error != std::errc::no_such_file_or_directory) contents.failure = error.message();
        return contents;
    }
    auto value = api::parse_json(bytes);
    if (!value) {
        contents.failure = std::move(value).error();
    } else if (!value->is_object()) {
        contents.failure = "invalid type: " + api::describe_found(*value) + ", expected a map";
    } else {
        contents.object = std::move(*value);
    }
    return contents;
}

std::optional<Json> get(std::string_view key) {
    const auto path = file();
    if (!path) return std::nullopt;
    Contents contents = read(*path);
    if (!contents.ok()) return std::nullopt;
    auto found = contents.object.find(key);
    if (found == contents.object.end()) return std::nullopt;
    return std::move(*found);
}

void set(std::string_view key, Json value) {
    change(key, [&](Json& object) { object[std::string(key)] = std::move(value); });
}

void set_for(std::string_view key, std::string_view name, Json value) {
    change(key, [&](Json& object) {
        // Indexing a missing key inserts null, which the next check turns into an object just as
        // it does a number or string.
        Json& member = object[std::string(key)];
        if (!member.is_object()) member = Json::object();
        member[std::string(name)] = std::move(value);
    });
}

}  // namespace preferences
