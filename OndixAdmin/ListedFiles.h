// The lists OndixAdmin installs from: the item manifest, which it downloads from the service named
// in the machine's settings itself, and the language list of the program folder, which it reads
// itself. A request only names an entry; where the file goes, its time, size and digest are the
// list's.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/InstallProtocol.h"
#include "base/ManifestEntries.h"

struct ListedFile {
    std::string path;
    std::string name;
    std::time_t mdt = 0;
    std::optional<std::uint64_t> size;
    std::optional<std::string> sha256;  // lower case
};

// How far ahead of the machine's clock a listed time may be.
constexpr std::time_t kListedTimeAheadMax = 24 * 60 * 60;

// The entry of the list's JSON text that a request for that path and name gets: of the item
// manifest, the entry the updater would choose for the file (ManifestEntries.h, with `context`);
// of the language list, the first element of the "file" arrays of its "items" with that path and
// name. Nothing when there is none, or when that entry's "mdt" does not read or lies more than a
// day after `now`, its "size" is not a whole number of at least 0, or its "sha256" not 64
// hexadecimal digits.
std::optional<ListedFile> FindListedFile(const std::string& listText, InstallRequest::List list,
                                         const ManifestContext& context, const std::string& path,
                                         const std::string& name, std::time_t now);

// The path and name of every element of the list's JSON text that names a file below the program
// folder (SafeJoin), whether or not it applies here: the files an install from that list may make.
std::vector<std::pair<std::string, std::string>> ListedPlaces(const std::string& listText, InstallRequest::List list);

// The item manifest as the service sends it ("getFile" of kItemManifestServicePath, at most
// kManifestMaxBytes, kept in memory); nothing when no whole answer of status 200 came.
std::optional<std::string> DownloadItemManifest(const std::string& userAgent, const std::atomic<bool>* cancel);

// The language list "tessdata/langs.json" of the open program folder, read without following a
// link and, as root, only when it and its folder are root's alone.
std::optional<std::string> ReadLanguageList(int programFolder);
