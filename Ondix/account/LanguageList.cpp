/*
 * Finds the entry of one language in langs.json and turns its "file" elements into the same
 * ManifestItem records that the manifest selection yields. Each element is checked in full before
 * it is added, so a bad one drops out alone and the rest are still returned. The files on the disk
 * are not looked at: a file already installed is listed too.
 */
#include "account/LanguageList.h"

#include <cctype>

#include <cpprest/json.h>

#include "base/DownloadedFiles.h"

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be where char is signed.
bool SameCode(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string LanguageListPath(const std::string& programFolder) { return programFolder + "/tessdata/langs.json"; }

std::vector<LanguageFileEntry> SelectLanguageFiles(const std::string& listPath, const std::string& programFolder,
                                                   const std::string& code) {
    std::vector<LanguageFileEntry> files;
    const web::json::value list = ReadJsonList(listPath);
    if (!list.is_object() || !list.has_array_field("items")) return files;
    for (const web::json::value& entry : list.at("items").as_array()) {
        if (!entry.is_object() || !entry.has_string_field("code")) continue;
        if (!SameCode(entry.at("code").as_string(), code)) continue;
        // The first entry with the code decides. Without a "file" array the result is empty, and a
        // later entry with the same code is not tried.
        if (!entry.has_array_field("file")) return files;
        for (const web::json::value& element : entry.at("file").as_array()) {
            if (!element.is_object() || !element.has_string_field("path") || !element.has_string_field("name"))
                continue;
            LanguageFileEntry file;
            file.path = element.at("path").as_string();
            file.name = element.at("name").as_string();
            if (element.has_string_field("mdt")) file.mdt = element.at("mdt").as_string();
            if (element.has_field("size")) {
                const web::json::value& size = element.at("size");
                // This skips the whole element, not just its size. An absent "size" is fine and
                // leaves the field empty.
                if (!size.is_integer() || !size.as_number().is_int64() || size.as_number().to_int64() < 0) continue;
                file.size = size.as_number().to_int64();
            }
            if (element.has_field("sha256")) {
                // The digest is stored and tested in one step: an element whose "sha256" cannot be
                // normalised is dropped rather than kept without a digest.
                if (!element.at("sha256").is_string() ||
                    !(file.sha256 = NormalisedSha256(element.at("sha256").as_string())))
                    continue;
            }
            const auto local = SafeJoin(programFolder, file.path, file.name);
            if (!local) continue;
            file.localFile = *local;
            files.push_back(std::move(file));
        }
        return files;
    }
    return files;
}
