// The configuration store: six primitives that read or write one entry of Ondix.ini.
//
// Every call takes the configuration lock and looks at the file: it is parsed again only when it
// changed since this process last read it (LoadedConfigFile.h), and a write saves the whole file
// again, so a read always sees what the file holds now, including what the updater, the settings
// copy or another instance wrote a moment ago. Keys are paths such as "/Magnifier/factor" (the
// entry factor in the group Magnifier); longs are 32-bit.
//
// A settings file far larger than settings can be, or one that is no text, is never parsed nor
// written: the user is told once (see SetConfigSaveFailureReporter), and the program runs with
// its defaults and keeps what it sets for the session only.
//
// The file lives in the settings folder: "Ondix" in the user's local application-data folder, or,
// in sign-in-screen mode, the program folder (the copy made for the sign-in screen). A write never
// truncates the file: it writes a new file and renames it over the old one, and holds a lock file
// beside it ("Ondix.ini.lock") for its read-modify-write, so the updater can write the same file
// at the same time without either losing the other's change.
//
// The primitives may be called from any thread while the lock exists (CreateConfigLock until
// DeleteConfigLock). Without it they do nothing: readers return false with the default in their
// output, writers write nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <wx/string.h>

// The sign-in-screen flag: set once by start-up before the first configuration access (the
// updater never sets it). It selects the settings folder.
extern std::atomic<bool> logonDesktopMode;
bool IsLogonDesktopMode();

// The configuration lock: created by start-up before the first access, deleted at shut-down.
// DeleteConfigLock waits for a call that is running and makes every later call do nothing.
void CreateConfigLock();
void DeleteConfigLock();

// Reads the settings file into memory as the first reader would, and tells nothing: that reader
// tells the user of a file refused. The start reads it so on a thread of its own while it goes on
// (a file of megabytes takes some tens of milliseconds to read and parse).
void LoadConfigFile();

// The settings folder and file of the current mode, and the user's own settings folder.
wxString GetConfigFolder();
wxString GetConfigFilePath();
wxString GetUserConfigFolder();

// Readers. Result and output:
//  - no settings folder, no settings file, or no lock: false, output = default (false for bools);
//  - the file cannot be read, or the key names neither a group nor an entry: false, output
//    unchanged (a file too large or no text holds only what this session set);
//  - the key names a group but no entry: true, output = default (false for bools);
//  - the key names an entry: true, output = its value (texts after environment-variable
//    expansion; a long or bool that is not a number reads as the default, resp. false; a bool is
//    true for any number other than 0).
bool ReadConfigString(const wxString& key, wxString& value, const wxString& defaultValue = wxString());
bool ReadConfigLong(const wxString& key, std::int32_t& value, std::int32_t defaultValue = 0);
bool ReadConfigBool(const wxString& key, bool& value);

// Writers: set the entry (creating its groups, and the settings folder with every missing folder
// above it, each for the user alone) and save the file. A write that cannot be saved changes
// nothing and is reported (see SetConfigSaveFailureReporter) once: the writes after it that fail too
// are not, until a write is saved again. A text is stored with its '%' and '$' escaped (it reads back as given, never expanded),
// a long as its decimal text, a bool as 1 or 0.
void WriteConfigString(const wxString& key, const wxString& value);
void WriteConfigLong(const wxString& key, std::int32_t value);
void WriteConfigBool(const wxString& key, bool value);

// Where a settings write that could not be saved, and a settings file that is left unread (too
// large, or no text), are reported: a translated message that names the settings file. The main
// program shows it in its message dialog; without a reporter it goes to the toolkit's log as an
// error. Called on the thread that read or wrote.
using ConfigSaveFailureReporter = std::function<void(const wxString& message)>;
void SetConfigSaveFailureReporter(ConfigSaveFailureReporter reporter);
