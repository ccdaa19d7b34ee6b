/*
 * Picks the manifest elements that count for this machine. Each element passes Readable, which
 * checks its form, then Applies, which checks it against the context, and last a test for
 * duplicates. Readable has to come first, since Applies reads "path" and "name" without checking
 * them. ManifestEntryOf searches the list ManifestEntries returns, so both follow one rule.
 * ProgramFolderContext supplies the context from an open folder.
 */
#include "base/ManifestEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include <cpprest/json.h>

#include "base/CheckedFolders.h"
#include "base/DownloadedFiles.h"
#include "base/ServiceFiles.h"
#include "base/VersionNote.h"

namespace {

// A bit to test for, not a value to compare with: type 5 (4 + 1) contains it, type 3 does not.
constexpr std::int64_t kGestureModelType = 4;

// Refuses fractions, and integers too large for a signed 64-bit value, so that to_int64()
// afterwards gives the number as written.
bool IsInt64(const web::json::value& item, const char* name) {
    return item.has_field(name) && item.at(name).is_integer() && item.at(name).as_number().is_int64();
}

// The element names a file the program may have, with every field the installation reads readable.
bool Readable(const web::json::value& item) {
    if (!item.is_object() || !item.has_string_field("path") || !item.has_string_field("name") ||
        !item.has_string_field("mdt") || !IsInt64(item, "size") || item.at("size").as_number().to_int64() < 0)
        return false;
    // A digest may be absent, but a malformed one drops the element; it is not treated as if none
    // were given.
    if (item.has_field("sha256") &&
        (!item.at("sha256").is_string() || !NormalisedSha256(item.at("sha256").as_string())))
        return false;
    return SafeJoin("/", item.at("path").as_string(), item.at("name").as_string()).has_value();
}

// A missing field sets no condition, while a field of the wrong type rules the element out.
bool Applies(const web::json::value& item, const ManifestContext& context) {
    if (item.has_field("type")) {
        if (!IsInt64(item, "type")) return false;  // a kind the program cannot read
        if ((item.at("type").as_number().to_int64() & kGestureModelType) && !context.cameraAI) return false;
    }
    // Both version limits are inclusive, as a comparison result of 0 passes here and below.
    if (item.has_field("minver") && (!item.at("minver").is_string() ||
                                     CompareVersionTexts(item.at("minver").as_string(), context.runningVersion) > 0))
        return false;
    if (item.has_field("maxver") && (!item.at("maxver").is_string() ||
                                     CompareVersionTexts(item.at("maxver").as_string(), context.runningVersion) < 0))
        return false;
    if (item.has_field("exists")) {
        if (!IsInt64(item, "exists")) return false;
        // Updated only where it is installed already.
        if (item.at("exists").as_number().to_int64() != 0 &&
            !(context.installed && context.installed(item.at("path").as_string(), item.at("name").as_string())))
            return false;
    }
    return true;
}

}  // namespace

std::vector<const web::json::value*> ManifestEntries(const web::json::value& manifest, const ManifestContext& context) {
    // The manifest must outlive these pointers and stay unchanged while they are used.
    std::vector<const web::json::value*> entries;
    if (!manifest.is_object() || !manifest.has_array_field("items")) return entries;
    std::set<std::pair<std::string, std::string>> files;
    for (const web::json::value& item : manifest.at("items").as_array()) {
        if (!Readable(item) || !Applies(item, context)) continue;
        // Only elements that passed both tests claim a path and name. If the first element for a
        // file has a "maxver" below the running version, a later one that applies becomes the
        // entry.
        if (files.emplace(item.at("path").as_string(), item.at("name").as_string()).second) entries.push_back(&item);
    }
    return entries;
}

const web::json::value* ManifestEntryOf(const web::json::value& manifest, const ManifestContext& context,
                                        const std::string& path, const std::string& name) {
    // The whole list is built anew for each lookup, including the questions to context.installed.
    for (const web::json::value* entry : ManifestEntries(manifest, context))
        if (entry->at("path").as_string() == path && entry->at("name").as_string() == name) return entry;
    return nullptr;
}

std::string MainProgramVersionAt(int programFolder) {
    std::string version;
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe lies there.
    const int program = ::openat(programFolder, "Ondix", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (program >= 0) {
        struct stat info{};
        // Type and trust are checked on the open descriptor, so the version is read from the very
        // file that was checked.
        if (::fstat(program, &info) == 0 && S_ISREG(info.st_mode) && MayTrust(program, info))
            version = ProductVersionText(program);
        ::close(program);
    }
    return version;
}

ManifestContext ProgramFolderContext(int programFolder, bool cameraAI) {
    ManifestContext context;
    context.cameraAI = cameraAI;
    context.runningVersion = MainProgramVersionAt(programFolder);
    // Only the descriptor's number is captured; once closed, that number could come to mean
    // another file.
    context.installed = [programFolder](const std::string& path, const std::string& name) {
        // The handle gets a duplicate, so the walk can replace it at each step without giving up
        // the caller's descriptor.
        FolderHandle folder(::fcntl(programFolder, F_DUPFD_CLOEXEC, 0));
        for (std::size_t start = 1; folder && start <= path.size();) {
            // For "/a/bc" the steps take "a" (start 1, slash 2) and "bc" (start 3, slash 5), then
            // start 6 ends the loop. An empty path stays in the program folder.
            const std::size_t slash = std::min(path.find('/', start), path.size());
            folder = OpenCheckedFolder(folder.fd(), path.substr(start, slash - start), false);
            start = slash + 1;
        }
        struct stat info{};
        return folder && ::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(info.st_mode);
    };
    return context;
}
