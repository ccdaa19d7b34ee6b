// The account client: the one account object of a process and its requests to the maker's service.
//
// Session states: no session (empty `sessionToken`), a guest session (a token held in memory only,
// `signedIn` false) and a user session (`signedIn` true, the token stored protected in Ondix.ini).
//
// Every public request first runs the connectivity guard on the caller's thread: offline, nothing
// is sent and no completion runs (the requests the user starts say so once the machine has been up
// for 30 s); the token-bound ones send nothing without a session token. Answers are handled on
// pool threads of the REST library and end in the caller's completion, at most once; a request
// that ends in a transport failure or an unreadable answer runs none (a sign-in or a registration
// then tells the user that the service could not be reached). An answer changes the session only
// while the token it was sent with is still `sessionToken`, so a late answer of an ended session
// changes nothing. Empty completions are never called.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "account/ItemManifest.h"

namespace web {
namespace json {
class value;
}
}  // namespace web
struct ServiceAnswer;
struct ServiceField;
class OndixAccount;
struct FileResponse;

// The state that travels along the chain of one file of the item job: its position in itemList, the
// account, the progress callback and the completion.
struct ItemDownloadJob {
    std::list<ManifestItem>::iterator position;
    OndixAccount* account = nullptr;
    std::function<void(int overall, int file)> progress;
    std::function<void()> completion;
};

// The same for the language job, whose completion gets whether every file was installed.
struct LanguageDownloadJob {
    std::list<ManifestItem>::iterator position;
    OndixAccount* account = nullptr;
    std::function<void(bool installed)> completion;
};

using AccountCompletion = std::function<void()>;
using DisplayNameCallback = std::function<void(wxString)>;

// A field that answers write on pool threads while the GUI thread reads it: a read returns a copy,
// a write replaces the whole value, both under the field's own lock.
template <class T>
class AccountField {
public:
    T Get() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return value_;
    }
    void Set(const T& value) {
        std::lock_guard<std::mutex> lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// Texts are copied deeply, so that no two threads share a buffer or its conversion cache.
template <>
inline wxString AccountField<wxString>::Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_.Clone();
}
template <>
inline void AccountField<wxString>::Set(const wxString& value) {
    wxString copy = value.Clone();
    std::lock_guard<std::mutex> lock(mutex_);
    value_.swap(copy);
}

class OndixAccount {
public:
    // Runs Init: reads the stored session and the versions; contacts nothing.
    OndixAccount();
    ~OndixAccount();
    OndixAccount(const OndixAccount&) = delete;
    OndixAccount& operator=(const OndixAccount&) = delete;

    // A session exists (guest or user).
    bool HasSession() const;
    // A user signed in: a session token and `signedIn`.
    bool HasUserSession() const;

    // ---- requests ------------------------------------------------------------------------------
    // Guest sign-in, then the device; the completion after the device answer.
    void LoginAsGuest(AccountCompletion completion);
    // Sign-in, then the device and the user information; the completion after the last.
    void Login(const wxString& userName, const wxString& passphrase, AccountCompletion completion);
    // Sign-out; the completion after the session was cleared.
    void Logout(AccountCompletion completion);
    // The device's description; for a user session the user information follows.
    void SetDevice(AccountCompletion completion);
    // The user information; the completion after the answer was handled, refusals included.
    // `quiet`: no word when offline (the 5-minute refresh, the Profile page).
    void GetUserInfo(AccountCompletion completion, bool quiet);
    // A new display name; the callback gets the display name the account has afterwards.
    void SetUserDisplayName(const wxString& displayName, DisplayNameCallback callback);
    // A new user account at the service (needs a session, a guest one will do); the completion
    // only when the service accepted it.
    void RegisterUser(const wxString& userName, const wxString& passphrase, const wxString& displayName,
                      AccountCompletion completion);

    // Asks the service for the latest version (nothing when offline) and records `updateAvailable`
    // and `latestVersion`. The completion runs when the check ends without a download: no newer
    // version, or a newer one with `checkOnly`. Otherwise the installer is downloaded into the user's
    // data folder and, once verified, offered through CONDUCTOR_EVT_INSTALLER_READY.
    void CheckLatestVersion(AccountCompletion completion, bool checkOnly);
    // Downloads the item manifest and replaces items.json with it (blocks the calling thread; nothing
    // when offline). The completion runs only when items.json was replaced by a complete manifest.
    void DownloadItemList(AccountCompletion completion);
    // Whether an item of the manifest needs the updater; stores the result in updateAvailable and
    // the manifest version in manifestVersion (local reads of items.json).
    bool IsUpdateNeeded();
    // Whether every camera gesture model file of the manifest is installed and current.
    bool IsAiModelReady();

    // ---- the updater's jobs (one per process) --------------------------------------------------
    // Installs the manifest's items that the installed files need (the same selection as
    // IsUpdateNeeded), one file after another, each with at most 3 requests. `progress` gets
    // (overall, file) percent as a file's body arrives, (overall, 0) after each installed file but
    // the last, and (100, -1) after the last, before the completion. The completion runs once: at
    // once on the calling thread when nothing is to be installed, else on the job's thread after
    // the last file, or without the final report when a file failed, the service could not be
    // reached or the job was cancelled. Files installed before a failure stay installed.
    void UpdateItems(std::function<void(int overall, int file)> progress, std::function<void()> completion);
    // Installs the files of one recognition language of <program folder>/tessdata/langs.json (its
    // "code" compared without regard to case). The completion gets true only when every file was
    // installed: at once (false) when there is nothing to fetch, else on the job's thread.
    void InstallLanguage(const wxString& code, std::function<void(bool installed)> completion);
    // Ends the job early: the transfer in progress is abandoned and the completion follows.
    void CancelUpdaterJob();
    // Waits at most `timeout` until the job's thread has ended (true also when none ran).
    bool WaitForUpdaterJob(std::chrono::milliseconds timeout);

    // ---- session -------------------------------------------------------------------------------
    // Ends the session in memory and in the store (token, record and display name emptied).
    void ClearSession();
    // Fills `userAgent`: "Ondix-Windows/<version>; <major>.<minor>.<build>; Desktop".
    void MakeUserAgent();

    // ---- fields --------------------------------------------------------------------------------
    AccountField<bool> updateAvailable;
    int completedItems = 0;    // the updater's job: files of itemList already installed
    int downloadAttempts = 0;  // the updater's job: requests made for the current file
    AccountField<wxString> userName;
    AccountField<wxString> userDisplayName;
    AccountField<wxString> manifestVersion;
    AccountField<wxString> latestVersion;
    std::list<ManifestItem> itemList;  // the updater's job: the files to install, in order
    AccountField<wxString> deviceIdentifier;
    AccountField<wxString> userAgent;
    AccountField<wxString> sessionToken;
    AccountField<wxString> runningVersion;
    AccountField<bool> signedIn;
    // The installer the version check downloaded in this run; the shell opens no other.
    AccountField<wxString> verifiedInstallerPath;
    // Held over a whole manifest download and the replacement of items.json.
    std::mutex manifestMutex;
    // Held while an answer compares the token it was sent with against `sessionToken` and changes
    // the session, so that the comparison and the change are one step.
    std::mutex sessionMutex;

    // The updater's initialiser: the running version of the main program beside it, the device
    // identifier, the user name of the stored account record and the user agent; no session.
    void InitForUpdater();

private:
    void Init();
    // What both manifest decisions and the item job read: the manifest, the program folder, the
    // running version and /Camera/AI.
    ManifestDecisionInput ManifestInput();
    // Made by the updater's initialiser: the running version is the main program's, or empty.
    bool forUpdater = false;

    // The updater's jobs. Each file: a connectivity test, then one request through OndixAdmin,
    // whose answers the steps below take in turn; every step says how the job goes on.
    enum class FileStep { Installed, Retry, End };
    // The item job from `position` on, to its completion (the job's thread).
    void DownloadNextItem(std::list<ManifestItem>::iterator position, std::function<void()> completion,
                          std::function<void(int, int)> progress);
    // One request for the job's file, up to the answer's head.
    FileStep RequestItemFile(const ItemDownloadJob& job);
    // The body arriving (with progress reports), to its end.
    FileStep OnItemFileResponse(FileResponse& response);
    // The checked file put in place with its time, or not.
    FileStep OnItemFileWritten(FileResponse& response);
    // The same steps for the language job (no progress, a completion with the result).
    void DownloadNextLanguageFile(std::list<ManifestItem>::iterator position, std::function<void(bool)> completion);
    FileStep RequestLanguageFile(const LanguageDownloadJob& job);
    FileStep OnLanguageFileResponse(FileResponse& response);
    FileStep OnLanguageFileWritten(FileResponse& response);
    // What both jobs share: the files of itemList from `position` on, each after a fresh
    // connectivity test with at most 3 requests (`request` is the job's step for one file;
    // `installed` runs after each installed file with the next position); true when the last one
    // was installed. Then the answer for one file, and its request, body and placement.
    bool DownloadFilesFrom(std::list<ManifestItem>::iterator position,
                           const std::function<FileStep(std::list<ManifestItem>::iterator)>& request,
                           const std::function<void(std::list<ManifestItem>::iterator)>& installed);
    FileResponse ResponseFor(const ManifestItem& file, bool languageData);
    FileStep RequestFile(FileResponse& response);
    FileStep ReceiveBody(FileResponse& response);
    FileStep Placement(FileResponse& response);
    // Runs `work` on the job's own thread (one job per process).
    void StartUpdaterJob(std::function<void()> work);
    std::shared_ptr<struct UpdaterJobState> updaterJob;
    // The steps of ClearSession, with sessionMutex held.
    void ClearStoredSession();

    // The connectivity guard: `send` gets the session token of the moment.
    void CallWhenOnline(bool needsToken, bool alertWhenOffline, const std::function<void(const wxString&)>& send);
    // The chain steps; `announce`: a failure without an answer of the service is told to the user.
    void SetDeviceInChain(AccountCompletion completion, bool announce);
    void GetUserInfoInChain(AccountCompletion completion, bool quiet, bool announce);

    // Builders: one request each.
    void RequestGuestLogin(const wxString& heldToken, AccountCompletion completion);
    void RequestLogin(const wxString& userName, const wxString& passphrase, AccountCompletion completion);
    void RequestLogout(const wxString& token, AccountCompletion completion);
    void RequestSetDevice(const wxString& token, AccountCompletion completion, bool announce);
    void RequestGetUserInfo(const wxString& token, AccountCompletion completion, bool announce);
    void RequestSetUserDisplayName(const wxString& token, const wxString& displayName, DisplayNameCallback callback);
    void RequestRegisterUser(const wxString& userName, const wxString& passphrase, const wxString& displayName,
                             AccountCompletion completion);
    void Send(const char* name, std::vector<ServiceField> fields, std::function<void(const ServiceAnswer&)> onAnswer,
              bool announceFailure);

    // Version check and installer download.
    void RequestClientVersionList(AccountCompletion completion, bool checkOnly);
    void OnClientVersionList(const web::json::value& answer, const AccountCompletion& completion, bool checkOnly);
    void DownloadInstaller(const std::string& address, const std::string& folder, const std::string& fileName,
                           std::uint64_t fileSize, const std::string& sha256);
    void OnInstallerDownloaded(const std::string& temp, const std::string& path, std::uint64_t length,
                               std::uint64_t fileSize, const std::string& sha256);
    // Item manifest download; OnItemListDownloaded runs with manifestMutex held.
    void RequestItemList(const AccountCompletion& completion);
    bool OnItemListDownloaded(const std::string& temp, std::uint64_t length);

    // Answer handlers (pool threads).
    void HandleGuestLoginAnswer(const web::json::value& answer, const wxString& heldToken, AccountCompletion completion);
    void HandleLoginAnswer(const web::json::value& answer, AccountCompletion completion);
    void HandleLogoutAnswer(const wxString& token, const AccountCompletion& completion);
    void HandleDeviceAnswer(const wxString& token, AccountCompletion completion, bool announce);
    void HandleUserInfoAnswer(const web::json::value& answer, const wxString& token);
    void HandleDisplayNameAnswer(const wxString& token, const wxString& displayName);
    void ReportDisplayName(const DisplayNameCallback& callback);
    void OnRegisterUser(const web::json::value& answer, const AccountCompletion& completion);

    // The status filter of the status-checked requests: true when it ended normally (the chained
    // completions then run); throws when the answer cannot be read.
    bool HandleServiceAnswer(const ServiceAnswer& answer, const wxString& token,
                             const std::function<void(const web::json::value&)>& handler);
    // The session check: the handler runs when "result" is true.
    void CheckSessionResult(const web::json::value& answer, const wxString& token,
                            const std::function<void(const web::json::value&)>& handler);
};

// The process's one account object, made on the first call and kept until the process ends.
OndixAccount* GetAccount();
// Called by the updater before its first GetAccount: the object is then made with InitForUpdater.
void UseUpdaterInitialiser();

// Compares two versions "%u.%u.%u.%u" field by field (missing or unreadable fields count as 0):
// -1, 0 or 1.
int CompareVersions(const wxString& first, const wxString& second);
