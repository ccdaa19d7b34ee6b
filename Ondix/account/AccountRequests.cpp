// OndixAccount: the connectivity guard and the session requests (guest sign-in, sign-in, sign-out,
// device, user information, display name) with their answers.
#include <wx/intl.h>

#include "account/AccountAlerts.h"
#include "account/AnswerFields.h"
#include "account/Connectivity.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"
#include "base/ServiceSettings.h"
#include "account/TextProtection.h"
#include "shell/config/RegistryIntegration.h"

namespace {

// The check-connection message waits until the machine has been up this long.
constexpr std::uint64_t kQuietStartMilliseconds = 30000;

// An empty completion is allowed. Whatever a completion throws ends here, so a caller's error does
// not travel back into the code that delivers the answer.
void Complete(const AccountCompletion& completion) {
    if (!completion) return;
    try {
        completion();
    } catch (...) {
    }
}

std::string Utf8(const wxString& text) { return text.utf8_string(); }

// The machine key leaves the machine only as its SHA-256 hash. Login and user information requests
// both use this value, so they name the same device.
std::string StaticDeviceId() { return Sha256Hex(MachineKey()); }

// A missing or unreadable code becomes -1 and so shares the general message with unlisted codes
// such as 13. The returned ids are untranslated; ShowAccountAlert looks them up.
const char* LoginRefusal(std::optional<int> code) {
    switch (code.value_or(-1)) {
        case 10: return wxTRANSLATE("로그인정보불일치");
        case 11: return wxTRANSLATE("로그인제한");
        case 12: return wxTRANSLATE("허용되지않은로그인");
        case 14: return wxTRANSLATE("기인증장치");
        default: return wxTRANSLATE("기타로그인실패");
    }
}

}  // namespace

// ---- guard and sending ---------------------------------------------------------------------------

void OndixAccount::CallWhenOnline(bool needsToken, bool alertWhenOffline,
                                  const std::function<void(const wxString&)>& send) {
    // Offline, the request is dropped without running its completion. The alert needs both the
    // caller's consent and enough uptime: at 20000 ms nothing is shown, at 30001 ms the message
    // appears.
    if (CheckInternetConnection() != 0) {
        if (alertWhenOffline && MachineUptimeMilliseconds() > kQuietStartMilliseconds)
            ShowAccountAlert(wxTRANSLATE("인터넷연결확인"));
        return;
    }
    // One snapshot of the token serves both the check and the request. Answer handlers later
    // compare it with the current token to find out whether the session is still the same.
    const wxString token = sessionToken.Get();
    // A missing token ends the call silently, even when alertWhenOffline is set.
    if (needsToken && token.empty()) return;
    send(token);
}

void OndixAccount::Send(const char* name, std::vector<ServiceField> fields,
                        std::function<void(const ServiceAnswer&)> onAnswer, bool announceFailure) {
    ServiceRequest request;
    request.name = name;
    request.fields = std::move(fields);
    request.userAgent = Utf8(userAgent.Get());
    std::function<void()> onFailure;
    // Without announceFailure the handler stays empty, and a failed connection shows no message
    // from here. Refusals inside an answer are handled separately by the answer handlers.
    if (announceFailure) onFailure = [] { ShowAccountAlert(wxTRANSLATE("인증서버연결실패")); };
    SendServiceRequest(std::move(request), std::move(onAnswer), std::move(onFailure));
}

// ---- public entries ------------------------------------------------------------------------------

void OndixAccount::LoginAsGuest(AccountCompletion completion) {
    // No token is needed to sign in, but the one held now, possibly empty, goes along so that the
    // answer can tell whether another sign-in or a sign-out came in between.
    CallWhenOnline(false, true, [&](const wxString& token) { RequestGuestLogin(token, completion); });
}

void OndixAccount::Login(const wxString& name, const wxString& passphrase, AccountCompletion completion) {
    CallWhenOnline(false, true, [&](const wxString&) { RequestLogin(name, passphrase, completion); });
}

void OndixAccount::Logout(AccountCompletion completion) {
    CallWhenOnline(true, true, [&](const wxString& token) { RequestLogout(token, completion); });
}

// Called directly, the device step does not announce a failed connection; the offline alert of
// CallWhenOnline still applies. Only the chain begun by Login passes announce as true.
void OndixAccount::SetDevice(AccountCompletion completion) { SetDeviceInChain(std::move(completion), false); }

void OndixAccount::GetUserInfo(AccountCompletion completion, bool quiet) {
    GetUserInfoInChain(std::move(completion), quiet, false);
}

void OndixAccount::SetUserDisplayName(const wxString& displayName, DisplayNameCallback callback) {
    CallWhenOnline(true, true,
                   [&](const wxString& token) { RequestSetUserDisplayName(token, displayName, callback); });
}

void OndixAccount::SetDeviceInChain(AccountCompletion completion, bool announce) {
    CallWhenOnline(true, true, [&](const wxString& token) { RequestSetDevice(token, completion, announce); });
}

// The two flags cover different failures: quiet suppresses the offline alert before sending,
// announce enables the connection failure alert after it.
void OndixAccount::GetUserInfoInChain(AccountCompletion completion, bool quiet, bool announce) {
    CallWhenOnline(true, !quiet, [&](const wxString& token) { RequestGetUserInfo(token, completion, announce); });
}

// ---- builders ------------------------------------------------------------------------------------

void OndixAccount::RequestGuestLogin(const wxString& heldToken, AccountCompletion completion) {
    const std::string guest = ReadServiceSettings().guestAccount;
    if (guest.empty()) return;  // no guest account configured: as when the service cannot be reached
    Send("login",
         {ServiceField::Text("username", guest), ServiceField::Text("passphrase", ""),
          ServiceField::Text("device_id", Utf8(deviceIdentifier.Get()))},
         [this, heldToken, completion](const ServiceAnswer& answer) {
             HandleGuestLoginAnswer(ParseAnswer(answer.body), heldToken, completion);
         },
         false);
}

void OndixAccount::RequestLogin(const wxString& name, const wxString& passphrase, AccountCompletion completion) {
    Send("login",
         {ServiceField::Text("username", Utf8(name)), ServiceField::Text("passphrase", Utf8(passphrase)),
          ServiceField::Text("device_id", Utf8(deviceIdentifier.Get())),
          ServiceField::Text("static_device_id", StaticDeviceId())},
         [this, completion](const ServiceAnswer& answer) { HandleLoginAnswer(ParseAnswer(answer.body), completion); },
         true);
}

void OndixAccount::RequestLogout(const wxString& token, AccountCompletion completion) {
    Send("logout", {ServiceField::Text("token_id", Utf8(token))},
         [this, token, completion](const ServiceAnswer& answer) {
             // The inner lambda may capture by reference because it is used within this call,
             // while the outer one outlives RequestLogout and holds its own copies of the token
             // and completion.
             HandleServiceAnswer(answer, token, [&](const web::json::value&) { HandleLogoutAnswer(token, completion); });
         },
         false);
}

void OndixAccount::RequestSetDevice(const wxString& token, AccountCompletion completion, bool announce) {
    Send("setDevice",
         {ServiceField::Text("token_id", Utf8(token)), ServiceField::Text("device_id", Utf8(deviceIdentifier.Get())),
          ServiceField::Text("device_description", Utf8(GetDeviceName()))},
         [this, token, completion, announce](const ServiceAnswer& answer) {
             HandleServiceAnswer(answer, token, [&](const web::json::value&) {
                 HandleDeviceAnswer(token, completion, announce);
             });
         },
         announce);
}

void OndixAccount::RequestGetUserInfo(const wxString& token, AccountCompletion completion, bool announce) {
    Send("getUserInfo", {ServiceField::Text("token_id", Utf8(token)), ServiceField::Text("static_device_id", StaticDeviceId())},
         [this, token, completion](const ServiceAnswer& answer) {
             // The completion depends on what HandleServiceAnswer returns, not on whether
             // HandleUserInfoAnswer stored the record: that handler returns nothing when it finds
             // the session changed.
             if (HandleServiceAnswer(answer, token,
                                     [&](const web::json::value& json) { HandleUserInfoAnswer(json, token); }))
                 Complete(completion);
         },
         announce);
}

void OndixAccount::RequestSetUserDisplayName(const wxString& token, const wxString& displayName,
                                             DisplayNameCallback callback) {
    // Clone makes a deep copy of the name, so the answer handler, which may run on another thread,
    // shares no string buffer with the caller.
    Send("setUserDisplayName",
         {ServiceField::Text("token_id", Utf8(token)), ServiceField::Text("display_name", Utf8(displayName))},
         [this, token, name = displayName.Clone(), callback](const ServiceAnswer& answer) {
             if (HandleServiceAnswer(answer, token,
                                     [&](const web::json::value&) { HandleDisplayNameAnswer(token, name); }))
                 ReportDisplayName(callback);
         },
         false);
}

// ---- answers -------------------------------------------------------------------------------------

void OndixAccount::HandleGuestLoginAnswer(const web::json::value& answer, const wxString& heldToken,
                                          AccountCompletion completion) {
    // The request itself is sent without a failure alert, so this message appears only when the
    // service did answer and refused the guest.
    if (!ReadBool(answer, "result")) {
        ShowAccountAlert(wxTRANSLATE("인증서버연결실패"));
        return;
    }
    const wxString token = wxString::FromUTF8(ReadText(ReadObject(answer, "additional_data"), "token_id"));
    if (token.empty()) throw AnswerUnreadable();
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        // Example: the guest request left with an empty token and a user signed in before its
        // answer came. The tokens now differ, so the user's session stays and the guest's
        // completion does not run.
        if (sessionToken.Get() != heldToken) return;  // the session changed meanwhile
        sessionToken.Set(token);
        signedIn.Set(false);  // a guest token never counts as a user's
    }
    // The mutex is released before the next request starts, so other session changes need not wait
    // for the connectivity test or the sending.
    SetDeviceInChain(std::move(completion), false);
}

// Unlike the guest answer, this one replaces whatever session is held, without comparing tokens.
// It then starts the chain of device registration and user information, which carries the
// completion to its end.
void OndixAccount::HandleLoginAnswer(const web::json::value& answer, AccountCompletion completion) {
    if (!ReadBool(answer, "result")) {
        ShowAccountAlert(LoginRefusal(ReadOptionalInt(answer, "result_code")));
        return;
    }
    // Every field is read before the session changes.
    const std::string token = ReadText(ReadObject(answer, "additional_data"), "token_id");
    if (token.empty()) throw AnswerUnreadable();
    {
        // The flag, the token and its stored, protected copy change under one lock, so a handler
        // that takes the mutex cannot see a new token beside an old signed-in flag.
        std::lock_guard<std::mutex> lock(sessionMutex);
        signedIn.Set(true);
        sessionToken.Set(wxString::FromUTF8(token));
        SetToken(ProtectText(token));
    }
    SetDeviceInChain(std::move(completion), true);
}

// Only the session that was signed out is cleared. If another has begun meanwhile, its stored data
// stays and the completion is not run.
void OndixAccount::HandleLogoutAnswer(const wxString& token, const AccountCompletion& completion) {
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        if (sessionToken.Get() != token) return;
        // Runs with sessionMutex held, so it must not lock that mutex itself.
        ClearStoredSession();
    }
    Complete(completion);
}

void OndixAccount::HandleDeviceAnswer(const wxString& token, AccountCompletion completion, bool announce) {
    bool user = false;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        if (sessionToken.Get() != token) return;
        // The flag is copied under the lock and acted on after it. A user's session goes on to
        // fetch the user information, which takes over the completion; a guest's chain ends here.
        user = signedIn.Get();
    }
    if (user) GetUserInfoInChain(std::move(completion), false, announce);
    else Complete(completion);
}

void OndixAccount::HandleUserInfoAnswer(const web::json::value& answer, const wxString& token) {
    const web::json::value& record = ReadObject(answer, "additional_data");
    const wxString displayName = wxString::FromUTF8(ReadText(record, "display_name"));
    const wxString name = wxString::FromUTF8(ReadText(record, "username"));
    // The record is read and serialized before the lock is taken, so a missing or mistyped field
    // throws while the stored session is still untouched.
    const std::string recordText = record.serialize();
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (sessionToken.Get() != token) return;  // an answer of an ended session stores nothing
    SetFeatures(ProtectText(recordText));
    userDisplayName.Set(displayName);
    SetDisplayName(displayName);
    userName.Set(name);
}

void OndixAccount::HandleDisplayNameAnswer(const wxString& token, const wxString& displayName) {
    // The lock spans reading, changing and writing back the stored record, so a user information
    // answer cannot replace it in between and then be overwritten with older data.
    std::lock_guard<std::mutex> lock(sessionMutex);
    if (sessionToken.Get() != token) return;
    // The stored record follows the new name; a record that does not read (or is not an object)
    // stays as it is.
    const wxString stored = UnprotectText(GetFeatures().utf8_string());
    // With an error code the parser reports bad text instead of throwing, so the display name
    // below is updated even when the record cannot be.
    std::error_code error;
    web::json::value record = web::json::value::parse(Utf8(stored), error);
    if (!error && record.is_object()) {
        record["display_name"] = web::json::value::string(Utf8(displayName));
        SetFeatures(ProtectText(record.serialize()));
    }
    userDisplayName.Set(displayName);
    SetDisplayName(displayName);
}

void OndixAccount::ReportDisplayName(const DisplayNameCallback& callback) {
    if (!callback) return;
    try {
        // The callback receives the name held now, not the one requested; the two can differ when
        // the session changed before the answer arrived.
        callback(userDisplayName.Get());
    } catch (...) {
    }
}
