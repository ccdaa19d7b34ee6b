// Installing one file the service keeps, for the updater's jobs, relative to the open program
// folder (CheckedFolders.h): the body is fetched with "getFile" into "<name>.ondix.tmp", made new
// in the target's folder, or, while that folder does not exist yet, in the nearest folder above it
// that does (a file left at that name by an earlier attempt goes first). The body is checked
// (status 200, its size equal to the Content-Length and to the expected size, its SHA-256 when one
// is expected, its content when a check is given); only then are missing folders made, and the
// file gets its modification time, is flushed to the disk and renamed over the target. The target
// is therefore either the complete new file with its time, or the old file as it was; nothing is
// made for a body that failed and the temporary file is gone on every failure. A body that would
// pass the size it should have is not received any further. Every folder on the way is opened
// without following a link and, as root, only when it is root's alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

struct FileToInstall {
    int programFolder = -1;                // the open program folder
    std::string path;                      // "" or "/seg(/seg)*" below it, as SafeJoin takes it
    std::string name;
    std::time_t mdt = 0;                   // its modification time
    std::optional<std::uint64_t> size;     // the size the body must have, when known
    std::optional<std::string> sha256;     // hexadecimal digest (either case) the body must have
    std::uint64_t maxBytes = UINT64_MAX;   // without a size: the most the body may have
    // The content must pass this (given the open temporary file) before it is installed.
    std::function<bool(int descriptor)> contentCheck;
};

enum class InstallOutcome {
    Installed,
    Failed,            // this attempt failed (no answer, not 200, no length, a check, the move or the time)
    TemporaryMissing,  // the body arrived but the temporary file was gone
    Refused,           // a folder on the way is a link, not a folder or not root's alone: nothing was asked
};

struct InstallOptions {
    std::string userAgent;
    // The answer's status and Content-Length, once they are in (not called when no answer came).
    std::function<void(int status, std::optional<std::uint64_t> length)> onHead;
    // Called on the receiving thread with the bytes received so far and the Content-Length (0 when
    // there is none).
    std::function<void(std::uint64_t received, std::uint64_t length)> onProgress;
    // After a status 200 with a Content-Length: whether the whole body arrived and was kept.
    std::function<void(bool complete)> onBody;
    const std::atomic<bool>* cancel = nullptr;
};

// The temporary file's name for a target of that name.
std::string InstallTemporaryName(const std::string& name);

// Removes what an earlier attempt at <path>/<name> left at its temporary name (a file or a link, never
// followed; not a folder) in every folder where it may wait: the program folder and each folder of
// `path` that exists, each opened as the install opens it. Only under the tasks' lock, where no
// other attempt is under way.
void RemoveStaleTemporaries(int programFolder, const std::string& path, const std::string& name);

// One attempt: one request.
InstallOutcome InstallServiceFile(const FileToInstall& file, const InstallOptions& options);

// The file's share received, in whole percent; 0 when the length is 0 (unknown).
int FilePercent(std::uint64_t received, std::uint64_t length);
