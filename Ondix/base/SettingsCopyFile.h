// The settings copy for the sign-in screen as a file beside the program: what the user's process
// (shell/config/SettingsCopy.h) and OndixAdmin, which writes it where the user may not, agree on.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The most a settings file for the copy may hold.
constexpr std::size_t kSettingsCopyMaxBytes = 4 << 20;

// The copy's mode: readable by whom the source is readable, writable by the owner alone.
inline mode_t SettingsCopyMode(mode_t sourceMode) { return (sourceMode & 0644) | 0600; }

// Its name in the program folder, and the name OndixAdmin writes it under before the rename.
constexpr const char* kSettingsCopyName = "Ondix.ini";
constexpr const char* kSettingsCopyTemporaryName = "Ondix.ini.ondix.tmp";
