// The start-up decision between the updater, the release notes and nothing (OndixApp::HandleUpdateCheck).
#pragma once

#include <wx/string.h>

struct StartupUpdateDecision {
    bool launchUpdater = false;     // items of the manifest need the updater
    bool showReleaseNotes = false;  // first start of a newer version
    bool storeVersion = false;      // "/version" := the running version
};

// `updateNeeded`: an item of the freshly read manifest needs the updater; `noUpdate`: started
// with "--noupdate". The release notes and the stored version move only when the manifest
// describes the running version; the notes appear when the running version is newer than the
// stored one (and one is stored).
StartupUpdateDecision DecideStartupUpdate(bool updateNeeded, bool noUpdate, const wxString& manifestVersion,
                                          const wxString& runningVersion, const wxString& storedVersion);

// How an offered installer fared when it was to be opened.
enum class InstallerOpening { Opened, Refused, Failed };

// Opens the installer with the system's default handler, but only one the account client has
// downloaded itself in this run: its current verified download, or one that was that download
// when the update question offered it (a file merely lying at such a path is not trusted).
InstallerOpening OpenInstaller(const wxString& path);

// The update question shows this installer: remembered when it is the verified download now.
void RememberOfferedInstaller(const wxString& path);
// Forgets the remembered installers (a test starts afresh).
void ForgetOfferedInstallers();
