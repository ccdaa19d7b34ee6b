// OndixAccount: a new user account at the service.
#include <wx/intl.h>

#include "account/AccountAlerts.h"
#include "account/AnswerFields.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"

namespace {
// "result_code" of a user name that cannot be registered.
constexpr int kNameRefused = 10;
}  // namespace

// The lambda may capture by reference because CallWhenOnline runs it before returning, if at all;
// RequestRegisterUser then copies the completion into its answer handler. A session token must be
// held, yet it is only a precondition here: the request carries no token field.
void OndixAccount::RegisterUser(const wxString& name, const wxString& passphrase, const wxString& displayName,
                                AccountCompletion completion) {
    CallWhenOnline(true, true,
                   [&](const wxString&) { RequestRegisterUser(name, passphrase, displayName, completion); });
}

void OndixAccount::RequestRegisterUser(const wxString& name, const wxString& passphrase, const wxString& displayName,
                                       AccountCompletion completion) {
    // The passphrase goes as typed: no trimming, no hashing.
    Send("registerUser",
         {ServiceField::Text("username", name.utf8_string()), ServiceField::Text("passphrase", passphrase.utf8_string()),
          ServiceField::Text("display_name", displayName.utf8_string())},
         [this, completion](const ServiceAnswer& answer) { OnRegisterUser(ParseAnswer(answer.body), completion); },
         true);
}

void OndixAccount::OnRegisterUser(const web::json::value& answer, const AccountCompletion& completion) {
    if (ReadBool(answer, "result")) {
        if (completion) completion();
        return;
    }
    // The code is read as optional, so a refusal without a usable one still gets a message: 10
    // names the user name as the cause, while 11 or a missing code falls to the general text. The
    // completion does not run after a refusal.
    ShowAccountAlert(ReadOptionalInt(answer, "result_code") == kNameRefused ? wxTRANSLATE("등록할수없는아이디")
                                                                              : wxTRANSLATE("기타회원가입실패"));
}
