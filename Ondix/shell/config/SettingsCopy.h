// The settings copy for the sign-in screen ("--copy-settings"): the user's Ondix.ini is copied to
// the program folder, where the instance that runs on the sign-in screen reads it and where every
// local user can read it. The copy leaves out the account entries of the root (the login token,
// the account record and the display name); everything else the sign-in-screen instance uses
// stays. It is written in one step (a new file renamed over the old one) and is never readable by
// more users than the source nor writable by anyone but its owner.
//
// The user's file is read by a process of the user's: only a regular file of the user's own (not
// a link at its name, never a FIFO or a device) of a settings file's size. Where the program folder
// is not the user's to write, the bytes are handed to OndixAdmin, which only writes them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "base/SettingsCopyFile.h"
#include "platform/core/file_replace.h"

// The text of a settings file without the account entries of its root.
std::wstring WithoutAccountEntries(const std::wstring& settingsText);

// What the copy holds and its mode, read from `sourceFile`. False when the source is missing, not
// a regular file of this process's user, larger than kSettingsCopyMaxBytes or unreadable.
bool ReadSettingsForCopy(const std::string& sourceFile, std::string& bytes, mode_t& mode);

// Writes the copy over `targetFile` in one step with its mode (a link there is replaced, never
// followed). False when it cannot be written; the target is then unchanged.
inline bool WriteSettingsCopy(const std::string& targetFile, const std::string& bytes, mode_t sourceMode) {
    return platform::replaceFileContents(targetFile, bytes, nullptr, SettingsCopyMode(sourceMode));
}

// Both steps. False when either fails; the target is then unchanged.
bool CopySettingsForSignInScreen(const std::string& sourceFile, const std::string& targetFile);
