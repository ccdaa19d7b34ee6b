// Files that several processes read and rewrite (the settings file, the registry files).
//
// A rewrite never truncates the file in place: the new content goes to a file beside it, is
// flushed to disk and renamed over the old one, so a reader sees either the whole old or the
// whole new content, and a crash in between leaves the old one. Writers of the same file take an
// advisory lock on a lock file beside it for their read-modify-write, so that no process loses
// another's change.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// An exclusive flock on `lockFilePath` (created when missing), held until the object goes.
// When the lock file cannot be opened the object holds nothing and held() is false; callers
// go on without the guard then (the write itself will usually fail the same way).
class InterProcessLock {
public:
    explicit InterProcessLock(const std::string& lockFilePath);
    // The lock file `lockFileName` in the folder open as `folder`, never opened through a link.
    InterProcessLock(int folder, const std::string& lockFileName);
    ~InterProcessLock();
    InterProcessLock(const InterProcessLock&) = delete;
    InterProcessLock& operator=(const InterProcessLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Reads the whole file. False when it cannot be opened or read.
bool readFileContents(const std::string& path, std::string& bytes);

// Reads a file someone else may have placed: only a regular file named by `path` itself (not
// through a link at that name; a FIFO or device is never waited on) of at most `maxBytes`.
// False otherwise, or when it cannot be read; `bytes` is then unchanged. `info`, when given, gets
// the file's status as it was opened.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                     struct stat* info = nullptr);

// The same for the entry `name` of the folder open as `folder`.
bool readRegularFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes,
                       struct stat* info = nullptr);

// The same, read only when `accept` takes the file as it was opened (its descriptor and status).
bool readRegularFileAt(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes,
                       const std::function<bool(int fd, const struct stat&)>& accept);

// Replaces the content of `path` by `bytes` as described above. The new file keeps the mode of
// the file it replaces (and, for a root process, its owner); a new file gets 0666 less the umask.
// With `mode` the new file gets exactly that mode instead. A link at `path` is replaced, never
// followed. On failure nothing is changed and `error`, when given, says what failed in the C
// library's words.
bool replaceFileContents(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                         std::optional<mode_t> mode = std::nullopt);

// The same for the entry `name` of the folder open as `folder`, every step relative to it: the new
// content goes to `tempName` there, made anew (a file of that name left by an earlier writer, or a
// link, is removed first, never followed), and is renamed over `name`; on any failure it is removed
// again. The caller makes sure that no other writer uses `tempName` at the same time (a lock).
bool replaceFileContentsAt(int folder, const std::string& name, const std::string& tempName,
                           const std::string& bytes, std::optional<mode_t> mode = std::nullopt,
                           std::string* error = nullptr);

}  // namespace platform
