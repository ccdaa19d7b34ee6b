// The main program's entry: the platform's real back ends, assertions off, information-level log,
// then the toolkit's entry with the application object.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/module.h>

#include "OndixApp.h"
#include "platform/core/backend.h"
#include "shell/app/ToolkitAccessibility.h"

wxIMPLEMENT_APP_NO_MAIN(OndixApp);

// Text recognition runs tesseract, whose OpenMP threads spin against each other and against the
// program's own threads: one thread recognises a screen faster here, and far faster on a busy
// machine. The OpenMP runtime reads its limit once, when it is loaded: tesseract (and with it the
// runtime) comes with OndixHelper and the tesseract module, after this; should the runtime ever be
// linked into the program, start again with the limit in place.
static void LimitOpenMpThreads(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT")) return;
    setenv("OMP_THREAD_LIMIT", "1", 1);
    if (dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD)) execv("/proc/self/exe", argv);
}

// glibc keeps small blocks that a thread frees in that thread's own cache (up to seven of each
// size), for that thread to take again. The reader's threads free what other threads made (elements,
// texts, queue entries, replies) and seldom make blocks of those sizes themselves: their caches fill
// with blocks no thread takes again, while the heaps they came from grow to make new ones. Measured
// over 20 minutes of reading, the resident memory grew by 27 kB a minute with the caches, and was
// flat without them. The caches are a setting the C library reads only as a program starts: the
// program starts itself again once with them off. The user's own GLIBC_TUNABLES stand; the programs
// started from here get the C library's defaults.
static void StartWithoutThreadCaches(char** argv) {
    static const char kNoThreadCaches[] = "glibc.malloc.tcache_count=0";
    static const char kStartedAgain[] = "ONDIX_STARTED_WITHOUT_THREAD_CACHES";
    if (std::getenv(kStartedAgain)) {
        unsetenv(kStartedAgain);
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        if (tunables && std::strcmp(tunables, kNoThreadCaches) == 0) unsetenv("GLIBC_TUNABLES");
        return;
    }
    if (std::getenv("GLIBC_TUNABLES")) return;
    setenv("GLIBC_TUNABLES", kNoThreadCaches, 1);
    setenv(kStartedAgain, "1", 1);
    execv("/proc/self/exe", argv);
    // Not started again: the program runs with the caches.
    unsetenv(kStartedAgain);
    unsetenv("GLIBC_TUNABLES");
}

// The toolkit's display set-up creates an OpenGL context to choose its visuals, which loads the
// GPU driver (on a machine without one, Mesa's software renderer with LLVM) though nothing here
// draws with OpenGL: the magnifier composes with XRender. It is told not to while it starts; the
// setting is taken back once the toolkit is up, so that programs we start keep their own. The
// toolkit's accessibility bridge is held back the same way (shell/app/ToolkitAccessibility.h).
static bool gSetNoGl = false;

static void StartToolkitWithoutGl() {
    if (std::getenv("GDK_GL")) return;  // the user's own choice stands
    setenv("GDK_GL", "disable", 1);
    gSetNoGl = true;
}

class ToolkitGlSettingModule : public wxModule {
public:
    bool OnInit() override {
        if (gSetNoGl) unsetenv("GDK_GL");
        EndToolkitAccessibilityHold();
        return true;
    }
    void OnExit() override {}

private:
    wxDECLARE_DYNAMIC_CLASS(ToolkitGlSettingModule);
};
wxIMPLEMENT_DYNAMIC_CLASS(ToolkitGlSettingModule, wxModule);

int main(int argc, char** argv) {
    LimitOpenMpThreads(argv);
    StartWithoutThreadCaches(argv);  // after the OpenMP limit, whose start again would lose the setting
    StartToolkitWithoutGl();
    HoldBackToolkitAccessibility();
    platform::installRealBackends();
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
