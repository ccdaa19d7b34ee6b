// Which entry of the item manifest is a file's. The updater (which selects the items to fetch) and
// OndixAdmin (which installs the entry a request names) both choose by this one rule, so root never
// takes another entry, time, size or digest than the updater chose, nor an item it would skip.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace web {
namespace json {
class value;
}
}  // namespace web

// What the choice depends on besides the manifest.
struct ManifestContext {
    std::string runningVersion;  // the main program's product version; "" reads as 0.0.0.0
    bool cameraAI = false;       // /Camera/AI: the gesture model items (type bit 4) apply
    // Whether the file <path>/<name> below the program folder is there.
    std::function<bool(const std::string& path, const std::string& name)> installed;
};

// What the choice depends on, seen from the open program folder, the same for the updater and for
// OndixAdmin: the product version of the main program "Ondix" (read without following a link and,
// as root, only when the file is root's alone; "" without one), whether a file is there (a regular
// file reached through checked folders, no link followed), and the caller's /Camera/AI. The folder
// must stay open while the context is used.
ManifestContext ProgramFolderContext(int programFolder, bool cameraAI);
// That version of the main program alone.
std::string MainProgramVersionAt(int programFolder);

// The manifest's entries that files may be, in manifest order, at most one per path and name. An
// element of "items" counts when it is an object with text "path" and "name" that stay below the
// program folder (SafeJoin), a text "mdt", an integer "size" of at least 0 and, when present, a
// "sha256" of 64 hexadecimal digits, and when it applies here: every bit of "type" allowed (the
// gesture model bit only with cameraAI), the running version not below "minver" nor above
// "maxver", and with "exists" not 0 the file installed. Of several such elements for one file the
// first is its entry. The pointers point into `manifest`; nothing when it has no "items" array.
std::vector<const web::json::value*> ManifestEntries(const web::json::value& manifest, const ManifestContext& context);

// The entry of the file <path>/<name> by that rule; null when it has none.
const web::json::value* ManifestEntryOf(const web::json::value& manifest, const ManifestContext& context,
                                        const std::string& path, const std::string& name);
