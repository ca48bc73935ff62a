#pragma once

#include "api/json.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The client's few settings, kept as the top-level members of one JSON object in "desktop.json".
// Reads are unlocked; every change is a read-modify-write of the whole file under one lock,
// written beside it and renamed over it. Problems never reach the user: a failed change is one
// line on standard error, a failed read looks like a missing setting.
namespace preferences {

using Json = api::Json;

// The process-wide lock around each read-modify-write of the file. It guards no memory; it only
// keeps two writers from losing each other's change.
std::mutex& writing();

// "Velmora/desktop.json" in the application-support folder; nothing without a home folder.
std::optional<std::filesystem::path> file();

// The file's object, members in file order, or the failure's text.
struct Contents {
    Json object = Json::object();
    std::optional<std::string> failure;

    bool ok() const { return !failure; }
};

// A missing file reads as an empty object; other read errors, text that is not JSON and JSON that
// is not an object are failures (the system's message or the JSON reader's).
Contents read(const std::filesystem::path& path);

// The top-level member `key`, or nothing (no file, an unreadable file, no such member).
std::optional<Json> get(std::string_view key);

// Puts `value` under `key`: an existing member keeps its place, a new one goes at the end.
void set(std::string_view key, Json value);

// Puts `value` under `name` inside the object held by `key`, which is made an empty object first
// when it is missing or holds anything but an object.
void set_for(std::string_view key, std::string_view name, Json value);

}  // namespace preferences
