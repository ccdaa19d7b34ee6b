// OndixApp: the update decision at start-up, the updater launch and the update question.
// The account client of this build answers no version or manifest request, so none of these is
// reached yet: they take no action.
#include "OndixApp.h"

void OndixApp::HandleUpdateCheck(bool) {}

void OndixApp::LaunchUpdater() {}

void OndixApp::OfferUpdate(const wxString&, int) {}

void OndixApp::AcceptUpdate(const wxString&) {}
