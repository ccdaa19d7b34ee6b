// The settings copy for the sign-in screen ("--copy-settings"): the user's Ondix.ini is copied to
// the program folder, where the instance that runs on the sign-in screen reads it and where every
// local user can read it. The copy leaves out the account entries of the root (the login token,
// the account record and the display name); everything else the sign-in-screen instance uses
// stays. It is written in one step (a new file renamed over the old one) and is never readable by
// more users than the source nor writable by anyone but its owner.
//
// When the program runs as root on behalf of another user (started elevated through pkexec), only
// a regular file of that user is copied: a link or another user's file in its place is refused.
#pragma once

#include <string>

// The text of a settings file without the account entries of its root.
std::wstring WithoutAccountEntries(const std::wstring& settingsText);

// Copies `sourceFile` to `targetFile` as described above. False when the source is missing, not a
// regular file of the expected owner, unreadable, or the copy cannot be written; the target is
// then unchanged.
bool CopySettingsForSignInScreen(const std::string& sourceFile, const std::string& targetFile);

// The user whose files an elevated start acts for: the user that asked for elevation (PKEXEC_UID)
// when the program runs as root through pkexec, else the program's own user.
unsigned InvokingUser();
