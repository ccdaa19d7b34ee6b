// The files the service keeps for the program folder, as the item manifest and the language list
// name them: where each one goes, its name at the service and the modification time it carries.
#pragma once

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>

// The item manifest's name at the service ("file_path" of "getFile").
constexpr const char* kItemManifestServicePath = "ondix_win/items.json";
// The most a manifest or the language list may hold: a larger file is not read and a larger
// manifest download not kept.
constexpr std::size_t kManifestMaxBytes = 4 << 20;

// An "mdt" time ("%Y-%m-%dT%H:%M:%S%z", e.g. 2024-03-01T09:30:00+0900) as seconds since the epoch
// (UTC); nothing unless the whole text is such a time.
std::optional<std::time_t> ParseMdt(const std::string& text);

// The installed file of a manifest item: <program folder><path>/<name>, when "path" is "" or
// "/seg(/seg)*" and every segment and the name use only [A-Za-z0-9 ._+-] and are not "." or "..",
// so that the file lies below the program folder; nothing otherwise (the item is then skipped).
std::optional<std::string> SafeJoin(const std::string& programFolder, const std::string& path,
                                    const std::string& name);

// The file's name at the service ("file_path" of "getFile"): "ondix_win<path>/<name>".
std::string ServicePathOf(const std::string& path, const std::string& name);
