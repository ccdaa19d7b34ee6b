// The main program's entry: the platform's real back ends, assertions off, information-level log,
// then the toolkit's entry with the application object.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>

#include "OndixApp.h"
#include "platform/core/backend.h"

wxIMPLEMENT_APP_NO_MAIN(OndixApp);

// Text recognition runs tesseract, whose OpenMP threads spin against each other and against the
// program's own threads: one thread recognises a screen faster here, and far faster on a busy
// machine. The OpenMP runtime reads its limit once, when it is loaded; when it is loaded already
// (linked into the program), start again with the limit in place.
static void LimitOpenMpThreads(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT")) return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    if (dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) execv("/proc/self/exe", argv);
}

int main(int argc, char** argv) {
    LimitOpenMpThreads(argv);
    platform::installRealBackends();
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
