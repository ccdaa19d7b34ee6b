// The folders a process running as root works in, checked before it trusts them: the program
// folder is opened once, walking down from "/" one folder at a time without following a link, and
// every later step (subfolders, files read, files made) is taken relative to an open folder, so no
// path text is resolved twice and nothing a user may change is read, followed or written.
//
// The rule (as root): every folder on the way and every file read belongs to root and nobody else
// may write it (group write only for the group root), by its mode or by its access control list (a
// write entry for a named user or group other than root, for an owning group other than root's, or
// for all; the list is read from the open descriptor, and one that cannot be read is not trusted).
// A sticky folder above (such as /tmp) may be
// writable by all when it is root's: only an entry's owner, or root, may rename or remove an entry
// of a sticky folder, so a user cannot put anything in place of the root's folder in it. The
// program folder itself is never writable by others, sticky or not. The program folder and its
// subfolders, where root makes files, must also have no default access list that gives such a
// write entry: what root makes there would take it. A process that is not root
// works with its user's own rights and checks only that each step is a folder or regular file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

// The open file or folder `fd` of status `info` passes the rule: root's, writable by no one else.
bool IsRootsAlone(int fd, const struct stat& info);
// This process may trust it: it is not root, or it passes the rule.
bool MayTrust(int fd, const struct stat& info);

// An open folder descriptor, closed with the object.
class FolderHandle {
public:
    FolderHandle() = default;
    explicit FolderHandle(int fd) : fd_(fd) {}
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The program folder `path` (absolute), opened as described above. Empty with `refusal` saying
// which folder failed and why.
FolderHandle OpenProgramFolder(const std::string& path, std::string& refusal);

// The subfolder `name` of the open folder, never through a link, checked by the rule; with `make`
// it is made (rwxr-xr-x) when missing. Empty when it is missing, not a folder or refused (errno
// ENOENT when it is only missing).
FolderHandle OpenCheckedFolder(int folder, const std::string& name, bool make);

// The regular file `name` of the open folder, never through a link, of at most `maxBytes`, read
// only when this process may trust it.
bool ReadCheckedFile(int folder, const std::string& name, std::size_t maxBytes, std::string& bytes);
