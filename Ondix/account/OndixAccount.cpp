// OndixAccount: the object, its initialiser, the user agent and the end of a session.
#include "account/OndixAccount.h"

#include <fcntl.h>

#include <atomic>

#include <cpprest/json.h>
#include <wx/utils.h>

#include "account/ItemManifest.h"
#include "account/TextProtection.h"
#include "base/CheckedFolders.h"
#include "base/ManifestEntries.h"
#include "base/VersionNote.h"
#include "platform/core/machine.h"
#include "platform/core/paths.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/RegistryIntegration.h"
#include "shell/config/wxFileVersion.h"

namespace {
// Read in the constructor alone, so setting it once the account object exists changes nothing.
std::atomic<bool> gUpdaterInitialiser{false};
}  // namespace

void UseUpdaterInitialiser() { gUpdaterInitialiser = true; }

OndixAccount::OndixAccount() {
    if (gUpdaterInitialiser)
        InitForUpdater();
    else
        Init();
}

OndixAccount::~OndixAccount() = default;

bool OndixAccount::HasSession() const { return !sessionToken.Get().empty(); }

// A guest has a token too, so the token alone does not tell a user; signedIn makes the difference.
bool OndixAccount::HasUserSession() const { return HasSession() && signedIn.Get(); }

// The user name kept in the stored feature record; empty where there is none.
static wxString StoredUserName() {
    // The stored record is protected text holding JSON. A record that does not parse, or has no
    // text "username", gives an empty name instead of an exception.
    const wxString record = UnprotectText(GetFeatures().utf8_string());
    std::error_code error;
    const web::json::value parsed = web::json::value::parse(record.utf8_string(), error);
    if (!error && parsed.is_object() && parsed.has_string_field("username"))
        return wxString::FromUTF8(parsed.at("username").as_string());
    return wxString();
}

void OndixAccount::Init() {
    // The main program beside the running one.
    const std::string programFile = platform::paths()->programFolder() + "/Ondix";
    wxFileVersion program;
    // A version that cannot be read is left empty here; ManifestInput later tries the running
    // program's own.
    runningVersion.Set(program.Open(wxString::FromUTF8(programFile)) ? program.GetProductVersionText() : wxString());

    updateAvailable.Set(false);
    userName.Set(wxString());
    userDisplayName.Set(wxString());
    deviceIdentifier.Set(GetDeviceId());

    const wxString token = UnprotectText(GetToken().utf8_string());
    sessionToken.Set(token);
    // A stored token means a signed-in user, since a guest's token is not written to the store.
    // The names are loaded only along with a token, so without one they stay empty.
    signedIn.Set(!token.empty());
    if (!token.empty()) {
        userDisplayName.Set(GetDisplayName());
        userName.Set(StoredUserName());
    }
    MakeUserAgent();
}

// Leaves the session empty even when a token is stored, so HasSession is false after it. The user
// name is still taken from the stored record, which Init does only with a token.
void OndixAccount::InitForUpdater() {
    forUpdater = true;
    // The main program's version as OndixAdmin reads it (no link followed), so that the updater
    // chooses the manifest entries root will take.
    const FolderHandle folder(
        ::open(platform::paths()->programFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // When the folder cannot be opened the version stays empty, and forUpdater keeps ManifestInput
    // from filling in the updater's own.
    runningVersion.Set(folder ? wxString::FromUTF8(MainProgramVersionAt(folder.fd())) : wxString());
    updateAvailable.Set(false);
    userName.Set(wxString());
    userDisplayName.Set(wxString());
    sessionToken.Set(wxString());
    signedIn.Set(false);
    deviceIdentifier.Set(GetDeviceId());
    userName.Set(StoredUserName());
    MakeUserAgent();
}

void OndixAccount::MakeUserAgent() {
    wxFileVersion self;
    const wxString version = self.Open() ? self.GetProductVersionText() : wxString();
    int major = 0, minor = 0, micro = 0;
    platform::systemVersion(major, minor, micro);
    userAgent.Set(wxString::Format("Ondix-Windows/%s; %d.%d.%d; Desktop", version, major, minor, micro));
}

// The mutex is not recursive: code that already holds sessionMutex must call ClearStoredSession
// directly, or it would deadlock here.
void OndixAccount::ClearSession() {
    std::lock_guard<std::mutex> lock(sessionMutex);
    ClearStoredSession();
}

// Empties memory and store together, so that the next start does not bring the session back from
// the stored token. signedIn goes first, which makes HasUserSession false from the first step on.
void OndixAccount::ClearStoredSession() {
    signedIn.Set(false);
    sessionToken.Set(wxString());
    SetToken(wxString());
    SetFeatures(wxString());
    userDisplayName.Set(wxString());
    SetDisplayName(wxString());
}

ManifestDecisionInput OndixAccount::ManifestInput() {
    OndixAccount& account = *this;
    // The main program may read its own version; the updater's own is not the main program's.
    if (!forUpdater && account.runningVersion.Get().empty()) {
        // The version found is stored in the field, so later calls find it there and do not open
        // the file again.
        wxFileVersion version;
        if (version.Open()) account.runningVersion.Set(version.GetProductVersionText());
    }
    ManifestDecisionInput input;
    input.manifestPath = ItemManifestPath();
    input.programFolder = platform::paths()->programFolder();
    input.runningVersion = account.runningVersion.Get();
    input.cameraAI = GetCameraAI();
    return input;
}

bool OndixAccount::IsUpdateNeeded() {
    const UpdateDecision decision = DecideUpdateNeeded(ManifestInput());
    // A manifest without a version leaves the earlier manifestVersion standing, whereas
    // updateAvailable is overwritten on each call.
    if (decision.manifestVersion) manifestVersion.Set(*decision.manifestVersion);
    updateAvailable.Set(decision.updateNeeded);
    return decision.updateNeeded;
}

bool OndixAccount::IsAiModelReady() { return DecideAiModelReady(ManifestInput()); }

OndixAccount* GetAccount() {
    static OndixAccount* account = nullptr;  // kept until the process ends
    if (!account) {
        // If the constructor throws, the assignment does not happen and the pointer stays null,
        // which is what lets a later call try again. Only an int is caught here; other exceptions
        // pass through unchanged, with the same effect on the pointer.
        try {
            account = new OndixAccount;
        } catch (int) {
            throw 1;  // no instance remains; a later call tries again
        }
    }
    return account;
}

int CompareVersions(const wxString& first, const wxString& second) {
    return CompareVersionTexts(first.utf8_string(), second.utf8_string());
}
