/*
 * Turns the JSON text of the two lists into places and facts an install can rely on, and obtains
 * those texts. DownloadItemManifest and ReadLanguageList deliver the raw text unparsed;
 * FindListedFile and ListedPlaces each parse it afresh, so no state is kept between calls.
 * FindListedFile picks one entry by path and name and passes it through Checked, which refuses the
 * entry rather than dropping a bad field. ListedPlaces applies no such check: it filters by type
 * and place alone.
 */
#include "ListedFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cpprest/json.h>

#include "base/CheckedFolders.h"
#include "base/DownloadedFiles.h"
#include "base/ServiceClient.h"
#include "base/ServiceFiles.h"

namespace {

bool SamePlace(const web::json::value& entry, const std::string& path, const std::string& name) {
    return entry.is_object() && entry.has_string_field("path") && entry.has_string_field("name") &&
           entry.at("path").as_string() == path && entry.at("name").as_string() == name;
}

// Needs an object whose "path" and "name" are strings, since at() and as_string() throw otherwise;
// SamePlace establishes this for language files. An absent "size" or "sha256" leaves its field
// empty, but one that is present and malformed, even null, refuses the entry.
std::optional<ListedFile> Checked(const web::json::value& entry, std::time_t now) {
    ListedFile file;
    file.path = entry.at("path").as_string();
    file.name = entry.at("name").as_string();
    if (!entry.has_string_field("mdt")) return std::nullopt;
    const auto mdt = ParseMdt(entry.at("mdt").as_string());
    // With `now` at 1,000,000 a time of 1,086,400 still passes and 1,086,401 does not.
    if (!mdt || *mdt > now + kListedTimeAheadMax) return std::nullopt;
    file.mdt = *mdt;
    if (entry.has_field("size")) {
        const web::json::value& size = entry.at("size");
        // A fraction such as 1.5 fails the first test, a negative number such as -1 the second.
        if (!size.is_integer() || !size.as_number().is_uint64()) return std::nullopt;
        file.size = size.as_number().to_uint64();
    }
    if (entry.has_field("sha256")) {
        if (!entry.at("sha256").is_string() || !(file.sha256 = NormalisedSha256(entry.at("sha256").as_string())))
            return std::nullopt;
    }
    return file;
}

}  // namespace

std::optional<ListedFile> FindListedFile(const std::string& listText, InstallRequest::List list,
                                         const ManifestContext& context, const std::string& path,
                                         const std::string& name, std::time_t now) {
    std::error_code error;
    const web::json::value root = web::json::value::parse(listText, error);
    if (error || !root.is_object() || !root.has_array_field("items")) return std::nullopt;
    if (list == InstallRequest::List::Items) {
        // The pointer leads into `root`, so it is used only while `root` lives; Checked copies
        // what it keeps.
        const web::json::value* entry = ManifestEntryOf(root, context, path, name);
        return entry ? Checked(*entry, now) : std::nullopt;
    }
    for (const web::json::value& item : root.at("items").as_array()) {
        if (!item.is_object() || !item.has_array_field("file")) continue;
        // The first match decides: when Checked refuses it, a later duplicate is not tried.
        for (const web::json::value& file : item.at("file").as_array())
            if (SamePlace(file, path, name)) return Checked(file, now);
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ListedPlaces(const std::string& listText, InstallRequest::List list) {
    std::vector<std::pair<std::string, std::string>> places;
    std::error_code error;
    const web::json::value root = web::json::value::parse(listText, error);
    if (error || !root.is_object() || !root.has_array_field("items")) return places;
    auto add = [&places](const web::json::value& entry) {
        if (!entry.is_object() || !entry.has_string_field("path") || !entry.has_string_field("name")) return;
        const std::string& path = entry.at("path").as_string();
        const std::string& name = entry.at("name").as_string();
        // Joined to "/" only to test the pair; the joined path is dropped and the two parts are
        // kept as listed. Duplicates stay in.
        if (SafeJoin("/", path, name)) places.emplace_back(path, name);
    };
    for (const web::json::value& item : root.at("items").as_array()) {
        if (list == InstallRequest::List::Items) {
            add(item);
        } else if (item.is_object() && item.has_array_field("file")) {
            for (const web::json::value& file : item.at("file").as_array()) add(file);
        }
    }
    return places;
}

std::optional<std::string> DownloadItemManifest(const std::string& userAgent, const std::atomic<bool>* cancel) {
    const int memory = ::memfd_create("ondix-items", MFD_CLOEXEC);
    if (memory < 0) return std::nullopt;
    DownloadRequest request;
    request.name = "getFile";
    request.fields = {ServiceField::Text("file_path", kItemManifestServicePath)};
    request.userAgent = userAgent;
    request.maxBytes = kManifestMaxBytes;
    request.cancel = cancel;
    const DownloadResult result = DownloadToDescriptor(request, memory);
    std::optional<std::string> text;
    // A declared length is required because the loop below measures the body against it.
    if (result.status == 200 && result.contentLength && result.bodyWritten) {
        std::string bytes(static_cast<std::size_t>(*result.contentLength), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            // Reading at explicit offsets makes the result independent of where the download left
            // the descriptor's position.
            const ssize_t n = ::pread(memory, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // If 1000 bytes were declared and the memory file holds 600, pread returns 0 at offset 600
        // and nothing is returned. A declared length of 0 gives an empty text, not a failure.
        if (done == bytes.size()) text = std::move(bytes);
    }
    ::close(memory);
    return text;
}

std::optional<std::string> ReadLanguageList(int programFolder) {
    const FolderHandle tessdata = OpenCheckedFolder(programFolder, "tessdata", false);
    std::string text;
    if (!tessdata || !ReadCheckedFile(tessdata.fd(), "langs.json", kManifestMaxBytes, text)) return std::nullopt;
    return text;
}
