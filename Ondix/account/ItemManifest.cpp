/*
 * Reads the manifest and compares its entries with the files on the disk. SelectItemsToUpdate
 * takes its entries from ManifestEntries, which has already filtered them, while
 * DecideAiModelReady walks the raw array and therefore tests each field itself. Both turn an entry
 * into a full path with SafeJoin and look at the file with Inspect. Nothing is kept between calls:
 * each one reads the manifest again.
 */
#include "account/ItemManifest.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cpprest/json.h>

#include "base/CheckedFolders.h"
#include "base/DownloadedFiles.h"
#include "base/ManifestEntries.h"
#include "account/OndixAccount.h"
#include "platform/core/file_replace.h"
#include "platform/core/paths.h"

namespace {

constexpr int kGestureModelType = 4;

const web::json::array* Items(const web::json::value& manifest) {
    if (!manifest.is_object() || !manifest.has_array_field("items")) return nullptr;
    return &manifest.at("items").as_array();
}

std::optional<std::string> TextField(const web::json::value& item, const char* name) {
    if (!item.has_string_field(name)) return std::nullopt;
    return item.at(name).as_string();
}

// An integer field that a 64-bit signed number holds; a larger one reads as unreadable, never cut.
std::optional<std::int64_t> NumberField(const web::json::value& item, const char* name) {
    // The order of the tests matters: at() throws for a missing field and as_number() for a value
    // that is not a number.
    if (!item.has_field(name) || !item.at(name).is_integer() || !item.at(name).as_number().is_int64())
        return std::nullopt;
    return item.at(name).as_number().to_int64();
}

struct LocalState {
    bool exists = false;
    std::optional<std::time_t> modified;
    std::int64_t size = 0;
};

// Any failure of stat, not just a missing file, reads as "does not exist", so such a file is
// selected for an update and makes the models not ready. The time is kept in whole seconds, its
// fraction dropped.
LocalState Inspect(const std::string& file) {
    LocalState state;
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) return state;
    state.exists = true;
    state.modified = info.st_mtim.tv_sec;
    state.size = static_cast<std::int64_t>(info.st_size);
    return state;
}

}  // namespace

// Parsing reports through the error code instead of throwing. Callers need no separate failure
// path, because null fails their test for an object with "items".
web::json::value ReadJsonList(const std::string& path) {
    std::string text;
    if (!platform::readRegularFile(path, kManifestMaxBytes, text)) return web::json::value::null();
    std::error_code error;
    web::json::value list = web::json::value::parse(text, error);
    if (error) return web::json::value::null();
    return list;
}

// Without a user data folder the result is empty, not "/items.json" at the root.
std::string ItemManifestPath() {
    const std::string folder = UserDataFolder();
    return folder.empty() ? std::string() : folder + "/items.json";
}

std::vector<ManifestItem> SelectItemsToUpdate(const ManifestDecisionInput& input, bool firstOnly) {
    std::vector<ManifestItem> selected;
    const web::json::value manifest = ReadJsonList(input.manifestPath);
    // Whether a file is there is seen as OndixAdmin sees it (no link followed), so that both take
    // the same entry.
    const FolderHandle folder(::open(input.programFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ManifestContext context;
    // If the folder cannot be opened, the context keeps its defaults and gets just the version and
    // the camera setting below.
    if (folder) context = ProgramFolderContext(folder.fd(), input.cameraAI);
    context.runningVersion = input.runningVersion.utf8_string();
    context.cameraAI = input.cameraAI;
    // The entries that apply here, one per file, as OndixAdmin chooses them; of those, the ones
    // whose file is missing or older than "mdt" (without a readable "mdt": of another size).
    for (const web::json::value* entry : ManifestEntries(manifest, context)) {
        // The reads below have no tests of their own and at() throws on a missing field, so they
        // rely on ManifestEntries passing on only entries with readable fields. The entry is a
        // pointer, so the manifest has to outlive the loop.
        const web::json::value& item = *entry;
        const std::string path = item.at("path").as_string();
        const std::string name = item.at("name").as_string();
        const std::string mdt = item.at("mdt").as_string();
        const std::int64_t size = item.at("size").as_number().to_int64();
        std::optional<std::string> sha256;
        if (item.has_field("sha256")) sha256 = NormalisedSha256(item.at("sha256").as_string());
        const auto file = SafeJoin(input.programFolder, path, name);
        if (!file) continue;
        const LocalState local = Inspect(*file);
        bool needed;
        if (!local.exists) {
            needed = true;  // an entry updated only where installed does not come this far
        } else if (const auto serviceTime = ParseMdt(mdt)) {
            // The size plays no part here. With a service time of 1000, a file of 999 is selected,
            // while one of 1000 or 1200 is kept.
            needed = !local.modified || *local.modified < *serviceTime;
        } else {
            // With no time to compare, any difference in size counts, a larger file as much as a
            // smaller one: 501 bytes against a listed 500 is selected.
            needed = local.size != size;
        }
        if (!needed) continue;
        // The values go in by position, so a member added to or moved within ManifestItem must be
        // matched here.
        selected.push_back(ManifestItem{path, name, mdt, size, sha256, *file, input.cameraAI});
        if (firstOnly) break;
    }
    return selected;
}

// The version is reported whether or not an update is needed. Without a usable manifest the
// decision stays at "not needed" with no version. The selection reads the file a second time on
// its own, and stops at the first item found.
UpdateDecision DecideUpdateNeeded(const ManifestDecisionInput& input) {
    UpdateDecision decision;
    const web::json::value manifest = ReadJsonList(input.manifestPath);
    if (!Items(manifest)) return decision;
    if (manifest.has_object_field("info")) {
        const web::json::value& info = manifest.at("info");
        if (info.has_string_field("version") && info.has_array_field("desc"))
            decision.manifestVersion = wxString::FromUTF8(info.at("version").as_string());
    }
    decision.updateNeeded = !SelectItemsToUpdate(input, /*firstOnly=*/true).empty();
    return decision;
}

// One model file that fails a test settles the answer as not ready; an item whose path SafeJoin
// refuses is passed over. Unlike in SelectItemsToUpdate, the size is compared even when "mdt" was
// readable, so a file that is new enough but of another size is not ready.
bool DecideAiModelReady(const ManifestDecisionInput& input) {
    const web::json::value manifest = ReadJsonList(input.manifestPath);
    const web::json::array* items = Items(manifest);
    if (!items) return true;
    for (const web::json::value& item : *items) {
        if (!item.is_object()) continue;
        const auto type = NumberField(item, "type");
        if (!type || *type != kGestureModelType) continue;
        const auto path = TextField(item, "path");
        const auto name = TextField(item, "name");
        const auto mdt = TextField(item, "mdt");
        const auto size = NumberField(item, "size");
        if (!path || !name || !mdt || !size) return false;  // a model file it cannot check is not ready
        const auto file = SafeJoin(input.programFolder, *path, *name);
        if (!file) continue;
        const LocalState local = Inspect(*file);
        if (!local.exists) return false;
        if (const auto serviceTime = ParseMdt(*mdt))
            if (!local.modified || *serviceTime > *local.modified) return false;
        if (local.size != *size) return false;
    }
    return true;
}
