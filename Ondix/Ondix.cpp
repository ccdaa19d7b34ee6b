// The main program's entry: the platform's real back ends, assertions off, information-level log,
// then the toolkit's entry with the application object.
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/module.h>

#include "OndixApp.h"
#include "platform/core/backend.h"
#include "platform/core/thread_name.h"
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

// glibc gives threads heaps (arenas) of their own, up to eight per core. The reader's threads free
// what other threads made (elements, texts, queue entries, replies) into those threads' heaps and
// small-block caches, while their own heaps grow to make new blocks: read with Tab for minutes, the
// resident memory crept by some 35 kB a minute with up to two heaps, and stayed level with one. One
// heap for every thread is set here, in the process, before any thread is made: the programs started
// from here keep the C library's defaults, and a user's own GLIBC_TUNABLES do not bring the creep back.
static void OneHeapForAllThreads() { mallopt(M_ARENA_MAX, 1); }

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
    // The process's name, also when started through the dynamic loader (whose name it would have).
    platform::nameThisThread("Ondix");
    OneHeapForAllThreads();
    LimitOpenMpThreads(argv);
    StartToolkitWithoutGl();
    HoldBackToolkitAccessibility();
    platform::installRealBackends();
    wxDisableAsserts();
    wxLog::SetLogLevel(wxLOG_Info);
    return wxEntry(argc, argv);
}
