// The registry side of the configuration: account values an earlier version kept in the
// registry (copied once into Ondix.ini), the legacy autostart entry, the registration of the
// program as an assistive technology (per user: start after signing in; per machine: run on the
// sign-in screen), the screen-reader state, and the device name.
//
// No call reports a failure other than through its result: a key or value that is missing,
// cannot be opened or is not text counts as absent, and writers do nothing when they cannot
// open their key.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "base/AssistiveTechnologyList.h"
#include "ConfigStore.h"  // IsLogonDesktopMode

// "/deviceId": the stored identifier, else the legacy value (stored in the file), else a new
// identifier in the registry form of a GUID, stored at once.
wxString GetDeviceId();

// "/features", "/token", "/displayName": the stored text when not empty, else the legacy value
// (stored in the file, even when empty), else an empty text.
wxString GetFeatures();
wxString GetToken();
wxString GetDisplayName();
void SetFeatures(const wxString& value);
void SetToken(const wxString& value);
void SetDisplayName(const wxString& value);

// "/deviceName": the stored text (even empty) when present, else the legacy value (then stored);
// when that is empty the computer's name, else "Windows PC" (neither stored). At most 48 bytes
// in UTF-8, cut at a character boundary.
wxString GetDeviceName();
void SetDeviceName(const wxString& value);

// The legacy autostart value "Ondix" under the user's Run key.
bool IsLegacyAutostartPresent();
void RemoveLegacyAutostart();

// The assistive-technology lists ("Configuration" under the Accessibility keys).
bool IsStartAtSignInRegistered();        // the user's list
void SetStartAtSignIn(bool on);           // also writes or removes the desktop's autostart entry
bool IsLogonScreenRegistered();          // the machine's list
void SetLogonScreenRegistration(bool on);  // needs root rights; the key is never created

// Sets the system's screen-reader flag, the AccessibilityTemp value (3 on, 2 off) and sends the
// accessibility key sequence (in both directions). The flag is the desktop's, shared with other
// assistive programs: on sets it only when it was off, and off gives it back the value it had
// before the program switched it on (off without an earlier on leaves it alone).
void SetScreenReaderState(bool on);
