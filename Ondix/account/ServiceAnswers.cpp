// OndixAccount: the status filter and the session check that the status-checked requests pass.
#include <wx/intl.h>

#include "account/AccountAlerts.h"
#include "account/AnswerFields.h"
#include "account/OndixAccount.h"
#include "base/ServiceClient.h"
#include "shell/app/ThreadEvents.h"

namespace {
// "result_code" of a session the service no longer knows.
constexpr int kSessionEnded = 2;
}  // namespace

bool OndixAccount::HandleServiceAnswer(const ServiceAnswer& answer, const wxString& token,
                                       const std::function<void(const web::json::value&)>& handler) {
    if (answer.status != 200 && answer.status != 400) {
        ShowAccountAlert(wxTRANSLATE("요청오류"));
        return true;
    }
    if (!answer.IsJson()) return true;
    CheckSessionResult(ParseAnswer(answer.body), token, handler);
    return true;
}

void OndixAccount::CheckSessionResult(const web::json::value& answer, const wxString& token,
                                      const std::function<void(const web::json::value&)>& handler) {
    if (ReadBool(answer, "result")) {
        handler(answer);
        return;
    }
    const int code = ReadInt(answer, "result_code");
    bool current = false;
    bool reset = false;
    {
        std::lock_guard<std::mutex> lock(sessionMutex);
        // A refusal of an ended session concerns nothing the user has now.
        current = sessionToken.Get() == token;
        if (current && code == kSessionEnded) {
            ClearStoredSession();
            reset = true;
        }
    }
    if (reset) QueueThreadEvent(CONDUCTOR_EVT_SESSION_RESET);
    if (current) ShowAccountAlert(wxTRANSLATE("사용자인증오류"));
}
