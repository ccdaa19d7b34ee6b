// A registry in place of the Windows one: two roots (the user's and the machine's), keys named by
// backslash paths ("Software\Ondix"), text and 32-bit number values. Key paths and value names
// are matched without regard to case.
//
// The real back end keeps each root in a file of its own: the user's under the user's local
// application-data folder ("Ondix/registry.ini"), the machine's beside the program
// ("registry.ini" in the program folder). Writing the machine's root needs root rights, as it
// needs elevation on Windows: without them creating or opening one of its keys for writing fails.
// Every change is a locked read-modify-write that replaces the file in one step, so several
// processes may use the same files. The fake keeps everything in memory, can refuse opening,
// writing or creating chosen keys, and records the calls.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };
enum class RegistryAccess { Read, Write };

// An open key. Every call reads or writes the current content of the store.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    virtual bool hasValue(const std::wstring& name) = 0;
    // The value as text; nothing when it is missing or is not text.
    virtual std::optional<std::wstring> readString(const std::wstring& name) = 0;
    // The value as a number; nothing when it is missing or is not a number.
    virtual std::optional<std::uint32_t> readDword(const std::wstring& name) = 0;

    // Writing needs a key opened for writing; false when it was opened for reading or the store
    // cannot be written.
    virtual bool writeString(const std::wstring& name, const std::wstring& value) = 0;
    virtual bool writeDword(const std::wstring& name, std::uint32_t value) = 0;
    // False when the value did not exist or could not be deleted.
    virtual bool deleteValue(const std::wstring& name) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;

    // True when the key exists (a key exists when it or one of its subkeys was created).
    virtual bool keyExists(RegistryRoot root, const std::wstring& path) = 0;
    // Creates the key (and the keys above it) when missing. True when it exists afterwards.
    virtual bool createKey(RegistryRoot root, const std::wstring& path) = 0;
    // Opens an existing key; empty when it does not exist or the access is refused.
    virtual std::unique_ptr<RegistryKey> openKey(RegistryRoot root, const std::wstring& path,
                                                 RegistryAccess access) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<Registry> registry();
void setRegistry(std::shared_ptr<Registry> backend);

// The real back end over the two files named above; their places follow platform::paths() at
// every call, and the machine's root is writable when the process runs as root.
std::shared_ptr<Registry> makeSystemRegistry();

// The same back end over two given files, for tests and tools.
std::shared_ptr<Registry> makeFileRegistry(std::string userFile, std::string machineFile,
                                           bool machineWritable);

// The machine's root alone, kept in the file `name` of the folder open as `folder` (the caller
// keeps the descriptor open while the registry is used), for a program that must not resolve the
// folder's path again: the file is opened relative to the folder, never through a link, and read
// only when `trusted` accepts it as opened (its descriptor and status; else the root is empty and
// is not rewritten); it is read once and kept. Writable when the process runs as root. The user's
// root is empty.
std::shared_ptr<Registry> makeFolderRegistry(int folder, std::string name,
                                             std::function<bool(int fd, const struct stat&)> trusted);

}  // namespace platform
