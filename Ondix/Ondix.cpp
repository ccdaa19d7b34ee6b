// The main program's entry: the platform's real back ends, assertions off, information-level log,
// then the toolkit's entry with the application object.
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "OndixApp.h"
#include "platform/backend.h"

wxIMPLEMENT_APP_NO_MAIN(OndixApp);

int main(int argc, char** argv) {
    platform::installRealBackends();
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
