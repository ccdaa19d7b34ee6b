// The account client's alerts: one translated message, with the error picture, in the program's
// message dialog; raised from whichever thread meets the failure.
#pragma once

#include <functional>

// Where alerts go instead of the message dialog (a test records the message ids); an empty sink
// puts the message dialog back.
using AccountAlertSink = std::function<void(const char* messageId)>;
void SetAccountAlertSink(AccountAlertSink sink);

// Shows the translation of the message id (the id itself when the catalog has none).
void ShowAccountAlert(const char* messageId);
