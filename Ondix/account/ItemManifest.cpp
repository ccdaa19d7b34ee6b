#include "account/ItemManifest.h"

#include <sys/stat.h>

#include <cpprest/json.h>

#include "base/DownloadedFiles.h"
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
    if (!item.has_field(name) || !item.at(name).is_integer() || !item.at(name).as_number().is_int64())
        return std::nullopt;
    return item.at(name).as_number().to_int64();
}

struct LocalState {
    bool exists = false;
    std::optional<std::time_t> modified;
    std::int64_t size = 0;
};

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

web::json::value ReadJsonList(const std::string& path) {
    std::string text;
    if (!platform::readRegularFile(path, kManifestMaxBytes, text)) return web::json::value::null();
    std::error_code error;
    web::json::value list = web::json::value::parse(text, error);
    if (error) return web::json::value::null();
    return list;
}

std::string ItemManifestPath() {
    const std::string folder = UserDataFolder();
    return folder.empty() ? std::string() : folder + "/items.json";
}

std::vector<ManifestItem> SelectItemsToUpdate(const ManifestDecisionInput& input, bool firstOnly) {
    std::vector<ManifestItem> selected;
    const web::json::value manifest = ReadJsonList(input.manifestPath);
    const web::json::array* items = Items(manifest);
    if (!items) return selected;
    for (const web::json::value& item : *items) {
        if (!item.is_object()) continue;
        // An item of a kind the program does not use, or with fields it cannot read, is skipped.
        const auto type = NumberField(item, "type");
        if (item.has_field("type") && !type) continue;
        if (type && (*type & kGestureModelType) && !input.cameraAI) continue;
        if (item.has_field("minver")) {
            const auto minver = TextField(item, "minver");
            if (!minver || CompareVersions(wxString::FromUTF8(*minver), input.runningVersion) > 0) continue;
        }
        if (item.has_field("maxver")) {
            const auto maxver = TextField(item, "maxver");
            if (!maxver || CompareVersions(wxString::FromUTF8(*maxver), input.runningVersion) < 0) continue;
        }
        const auto path = TextField(item, "path");
        const auto name = TextField(item, "name");
        const auto mdt = TextField(item, "mdt");
        const auto size = NumberField(item, "size");
        if (!path || !name || !mdt || !size || *size < 0) continue;
        std::optional<std::string> sha256;
        if (item.has_field("sha256")) {
            const auto text = TextField(item, "sha256");
            if (!text || !(sha256 = NormalisedSha256(*text))) continue;
        }
        const auto file = SafeJoin(input.programFolder, *path, *name);
        if (!file) continue;
        const LocalState local = Inspect(*file);
        bool needed;
        if (!local.exists) {
            const auto exists = NumberField(item, "exists");
            needed = !(exists && *exists != 0);
        } else if (const auto serviceTime = ParseMdt(*mdt)) {
            needed = !local.modified || *local.modified < *serviceTime;
        } else {
            needed = local.size != *size;
        }
        if (!needed) continue;
        selected.push_back(ManifestItem{*path, *name, *mdt, size, sha256, *file});
        if (firstOnly) break;
    }
    return selected;
}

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
