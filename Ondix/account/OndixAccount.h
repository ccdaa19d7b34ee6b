// The account client: the one account object of the process (session token, signed-in flag,
// manifest state) and its requests to the maker's service. Requests run on pool threads and end
// in an AccountCompletion, called at most once and only after a successful answer.
//
// No service is configured in this build: every request behaves as when the machine is offline.
// It sends nothing and calls no completion; the requests the user starts (sign-in, registration,
// user information when not quiet) show the check-connection message as an offline request does.
#pragma once

#include <functional>
#include <mutex>

#include <wx/string.h>

using AccountCompletion = std::function<void()>;

class OndixAccount {
public:
    OndixAccount();
    OndixAccount(const OndixAccount&) = delete;
    OndixAccount& operator=(const OndixAccount&) = delete;

    // True with a session token and the signed-in flag set (a guest session is not signed in).
    bool HasUserSession();

    void LoginAsGuest(AccountCompletion completion);
    void Login(const wxString& user, const wxString& passphrase, AccountCompletion completion,
               std::function<void()> offlineAction = nullptr);
    void RegisterUser(const wxString& user, const wxString& passphrase, const wxString& displayName,
                      AccountCompletion completion, std::function<void()> offlineAction = nullptr);
    void GetUserInfo(AccountCompletion completion, bool quiet);
    void Logout(AccountCompletion completion, std::function<void()> offlineAction = nullptr);
    void CheckLatestVersion(AccountCompletion completion, bool checkOnly);
    void DownloadItemList(AccountCompletion completion);
    // Whether an item of the manifest needs the updater; stores the result in updateAvailable and
    // the manifest version in manifestVersion (local reads of items.json).
    bool IsUpdateNeeded();
    // Whether every camera gesture model file of the manifest is installed and current.
    bool IsAiModelReady();

    // Written by the request threads before the thread event that makes the views refresh.
    wxString sessionToken;
    bool signedIn = false;
    wxString manifestVersion;
    wxString latestInstallerVersion;
    bool updateAvailable = false;
    // The version of the running program ("%u.%u.%u.%u"); read from the program file when empty.
    wxString runningVersion;
    // The installer that CheckLatestVersion downloaded in this run over a validated connection to
    // the configured service; empty until then. The shell opens no other file as an installer.
    wxString verifiedInstallerPath;
    std::mutex mutex;

private:
    // The connectivity test that runs before every request.
    bool IsOnline();
    // The check-connection message of an offline request, shown once the machine has been up
    // for more than 30 seconds.
    void ShowOfflineMessage();
};

// The process's one account object, made on the first call and kept until the process ends.
OndixAccount* GetAccount();

// Compares two versions "%u.%u.%u.%u" field by field (missing or unreadable fields count as 0):
// -1, 0 or 1.
int CompareVersions(const wxString& first, const wxString& second);
