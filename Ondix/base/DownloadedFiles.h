// Files the account client downloads into the user's data folder (<XDG data home>/Ondix): the
// program's installer and the item manifest. What the service names there is checked before it is
// used as a file name or an address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// <user data folder>/Ondix; empty when the data folder is unknown.
std::string UserDataFolder();
// Creates it (and a missing data folder above it); false when it is not a folder afterwards.
bool MakeUserDataFolder();

// The size of a regular file (not following a last symbolic link); nothing when there is none.
std::optional<std::uint64_t> RegularFileSize(const std::string& path);
// The file's SHA-256 in lower-case hexadecimal; nothing when it cannot be read.
std::optional<std::string> FileSha256Hex(const std::string& path);
// The same for an open file (any offset; read from its start with pread).
std::optional<std::string> DescriptorSha256Hex(int descriptor);

// A plain base name the service may give an installer: [A-Za-z0-9._+-], no leading dot, and none of
// the program's own files (Ondix.ini, items.json, items.temp, registry.ini, *.lock), letter case
// ignored.
bool IsSafeInstallerName(const std::string& name);
// A service path to append to the base address: a single leading "/", no "@", "\" or control
// characters.
bool IsSafeDownloadPath(const std::string& path);
// "sha256" as the service may give it: 64 hexadecimal digits; returned in lower case.
std::optional<std::string> NormalisedSha256(const std::string& text);

// The service's base address immediately followed by the download path.
std::string MakeDownloadUrl(const std::string& downloadPath);
