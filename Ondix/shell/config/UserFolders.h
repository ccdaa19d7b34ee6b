// The folders the settings and other files of the user go into.
#pragma once

#include <string>

// Makes the folder `path` and every missing folder above it, each new one for the user alone
// (0700); folders that exist stay as they are. True when `path` is a folder afterwards.
bool MakeUserFolders(const std::string& path);
