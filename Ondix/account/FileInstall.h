// Installing one file the service keeps, for the updater's jobs: the body is fetched with "getFile"
// into "<name>.tmp" (created new, never through a link planted there) in the target's folder, or,
// while that folder does not exist yet, in the nearest folder above it that does. The body is
// checked (status 200, its size equal to the Content-Length and to the expected size, its SHA-256
// when one is expected, its content when a check is given); only then are missing folders made, and
// the file gets its modification time, is flushed to the disk and renamed over the target. The
// target is therefore either the complete new file with its time, or the old file as it was, and
// nothing is made for a body that failed. A body that would pass the size it should have is not
// received any further.
//
// When the process runs as root, a new file gets the owner and group of the file it replaces, or of
// the folder it goes into, so that files in a user's own program folder stay the user's.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

struct FileToInstall {
    std::string servicePath;               // "file_path" of the request
    std::string target;                    // the installed file's full path
    std::string programFolder;             // the target lies below it; no folder above it is made
    std::optional<std::time_t> mdt;        // its modification time; nothing: never counts as installed
    std::optional<std::uint64_t> size;     // the size the body must have, when known
    std::optional<std::string> sha256;     // lower-case hexadecimal digest the body must have
    std::uint64_t maxBytes = UINT64_MAX;   // without a size: the most the body may have
    // The content must pass this (given the open temporary file) before it is installed.
    std::function<bool(int descriptor)> contentCheck;
};

enum class InstallOutcome {
    Installed,
    Failed,            // this attempt failed (no answer, not 200, no length, a check, the move or the time)
    TemporaryMissing,  // the body arrived but the temporary file was gone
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

// One attempt: one request.
InstallOutcome InstallServiceFile(const FileToInstall& file, const InstallOptions& options);

// The file's share received, in whole percent; 0 when the length is 0 (unknown).
int FilePercent(std::uint64_t received, std::uint64_t length);

// Makes the folder and its missing parents, each with the owner of the one above it when the process
// runs as root. False when the folder is not there afterwards.
bool MakeFolders(const std::string& folder);
