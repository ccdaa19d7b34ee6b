// The user's protection secret: 32 random bytes in the file "protection.key" (mode 0600) of the
// folder "Ondix" (mode 0700) in the user's configuration folder, apart from Ondix.ini.
//
// A file that is not a regular file owned by the effective user, that others may read or write,
// or that does not hold exactly 32 bytes is not used.
#pragma once

#include <optional>
#include <string>

// The secret's file.
std::string ProtectionSecretPath();
// The secret, or nothing when the file is missing or not usable. Never creates it.
std::optional<std::string> ReadProtectionSecret();
// The secret; a missing or unusable file is replaced by a new secret first. Nothing when no secret
// can be written.
std::optional<std::string> ObtainProtectionSecret();
