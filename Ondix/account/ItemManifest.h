// The item manifest (items.json in the user's data folder) and the two decisions read from it:
// whether the updater must run, and whether the camera's gesture model files are complete.
// Both read the file as it stands; downloading it is the account client's request.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "base/ServiceFiles.h"

namespace web {
namespace json {
class value;
}
}  // namespace web

// <user data folder>/Ondix/items.json.
std::string ItemManifestPath();

// The manifest (or the language list) as JSON; null when the file is missing, not a regular file
// of at most kManifestMaxBytes (a link, a FIFO or a device is never read), or not JSON.
web::json::value ReadJsonList(const std::string& path);

struct ManifestDecisionInput {
    std::string manifestPath;
    std::string programFolder;     // the items' files lie below it
    wxString runningVersion;
    bool cameraAI = false;         // /Camera/AI: the gesture model items apply
};

// One file the service keeps, as a manifest item or a language file names it: where it goes, its
// service name "ondix_win<path>/<name>" and what the download must match.
struct ManifestItem {
    std::string path;                    // "" or "/seg(/seg)*"
    std::string name;
    std::string mdt;                     // as the list gives it; a file is installed only when it parses
    std::optional<std::int64_t> size;    // "size": the download must have it
    std::optional<std::string> sha256;   // "sha256", lower case: the download must have it
    std::string localFile;               // SafeJoin(program folder, path, name)
    bool cameraAI = false;               // chosen with the gesture model items applying (OndixAdmin chooses alike)

    std::string ServicePath() const { return ServicePathOf(path, name); }
};

// The items of the manifest that the installed files need, in manifest order: of the entries that
// apply here (ManifestEntries: readable fields, the type filter with the gesture model bit only with
// /Camera/AI, the version range, "exists", one entry per file, the first), those whose file is
// missing or older than "mdt" (without a readable "mdt": of another size than "size").
// `firstOnly`: stop at the first. The update decision and the updater's item job both use it.
// Nothing without a manifest.
std::vector<ManifestItem> SelectItemsToUpdate(const ManifestDecisionInput& input, bool firstOnly = false);

struct UpdateDecision {
    bool updateNeeded = false;
    std::optional<wxString> manifestVersion;  // "info"/"version" when "info"/"desc" is an array
};

// Items whose path or name SafeJoin refuses are skipped by both decisions.
// An item that applies, is missing (unless it need only be updated where installed) or older than
// "mdt" (or, without a readable "mdt", of another size) makes an update needed.
UpdateDecision DecideUpdateNeeded(const ManifestDecisionInput& input);
// Every gesture model item (type 4) is installed, not older than "mdt" and of its size. No
// manifest, or one without items, counts as ready.
bool DecideAiModelReady(const ManifestDecisionInput& input);
