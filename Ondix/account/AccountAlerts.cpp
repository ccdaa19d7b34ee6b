/*
 * Hands an account alert to a replaceable sink or, when none is set, to the application's message
 * dialog. With neither a sink nor an application object the alert is dropped.
 */
#include "account/AccountAlerts.h"

#include <mutex>

#include <wx/intl.h>

#include "OndixApp.h"

namespace {

std::mutex sinkMutex;
AccountAlertSink& Sink() {
    static auto* sink = new AccountAlertSink;  // pool threads may still alert at process exit
    return *sink;
}

}  // namespace

void SetAccountAlertSink(AccountAlertSink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex);
    Sink() = std::move(sink);
}

void ShowAccountAlert(const char* messageId) {
    AccountAlertSink sink;
    {
        // The sink is copied under the lock and called after it is released, so a sink may itself
        // set another sink or raise an alert without a deadlock.
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = Sink();
    }
    if (sink) {
        sink(messageId);
        return;
    }
    if (OndixApp* app = OndixApp::Get()) app->ShowMessage(wxGetTranslation(wxString::FromUTF8(messageId)), false);
}
