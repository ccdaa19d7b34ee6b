#include "account/OndixAccount.h"

#include <sys/sysinfo.h>

#include <array>
#include <cstdio>

#include <wx/intl.h>

#include "OndixApp.h"
#include "account/ItemManifest.h"
#include "platform/core/paths.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/wxFileVersion.h"

namespace {

constexpr long kQuietUptimeSeconds = 30;

std::array<unsigned, 4> VersionFields(const wxString& text) {
    std::array<unsigned, 4> fields{0, 0, 0, 0};
    // Like "%u.%u.%u.%u": fields up to the first one that cannot be read; the rest stay 0.
    std::sscanf(text.utf8_str().data(), "%u.%u.%u.%u", &fields[0], &fields[1], &fields[2], &fields[3]);
    return fields;
}

}  // namespace

OndixAccount::OndixAccount() = default;

bool OndixAccount::HasUserSession() {
    std::lock_guard<std::mutex> guard(mutex);
    return !sessionToken.empty() && signedIn;
}

bool OndixAccount::IsOnline() { return false; }

void OndixAccount::ShowOfflineMessage() {
    struct sysinfo info{};
    if (::sysinfo(&info) != 0 || info.uptime <= kQuietUptimeSeconds) return;
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(_("인터넷연결확인"), false);
}

void OndixAccount::LoginAsGuest(AccountCompletion) {}

void OndixAccount::Login(const wxString&, const wxString&, AccountCompletion, std::function<void()> offlineAction) {
    if (IsOnline()) return;
    ShowOfflineMessage();
    if (offlineAction) offlineAction();
}

void OndixAccount::RegisterUser(const wxString&, const wxString&, const wxString&, AccountCompletion,
                                std::function<void()> offlineAction) {
    if (IsOnline()) return;
    ShowOfflineMessage();
    if (offlineAction) offlineAction();
}

void OndixAccount::GetUserInfo(AccountCompletion, bool quiet) {
    if (IsOnline()) return;
    if (!quiet) ShowOfflineMessage();
}

void OndixAccount::Logout(AccountCompletion, std::function<void()> offlineAction) {
    if (IsOnline()) return;
    if (offlineAction) offlineAction();
}

void OndixAccount::CheckLatestVersion(AccountCompletion, bool) {}

void OndixAccount::DownloadItemList(AccountCompletion) {}

namespace {

ManifestDecisionInput DecisionInput(OndixAccount& account) {
    if (account.runningVersion.empty()) {
        wxFileVersion version;
        if (version.Open()) account.runningVersion = version.GetProductVersionText();
    }
    ManifestDecisionInput input;
    input.manifestPath = ItemManifestPath();
    input.programFolder = platform::paths()->programFolder();
    input.runningVersion = account.runningVersion;
    input.cameraAI = GetCameraAI();
    return input;
}

}  // namespace

bool OndixAccount::IsUpdateNeeded() {
    const UpdateDecision decision = DecideUpdateNeeded(DecisionInput(*this));
    if (decision.manifestVersion) manifestVersion = *decision.manifestVersion;
    updateAvailable = decision.updateNeeded;
    return decision.updateNeeded;
}

bool OndixAccount::IsAiModelReady() { return DecideAiModelReady(DecisionInput(*this)); }

OndixAccount* GetAccount() {
    static OndixAccount* account = new OndixAccount;  // kept until the process ends
    return account;
}

int CompareVersions(const wxString& first, const wxString& second) {
    const auto a = VersionFields(first);
    const auto b = VersionFields(second);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}
