// Installs the real back end of every platform service; called once at program start.
// One line per service.
#include <mutex>

#include "platform/accessibility_state.h"
#include "platform/audio_ducking.h"
#include "platform/backend.h"
#include "platform/desktop.h"
#include "platform/magnification.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/real/x11_services.h"
#include "platform/registry.h"
#include "platform/timer_queue.h"

namespace platform {

void installRealBackends() {
    static std::once_flag once;
    std::call_once(once, [] {
        setTimerQueues(makeThreadTimerQueues());
        setProcesses(makeSystemProcesses());
        setDesktop(makeSystemDesktop());
        setAudioDucking(makeNullAudioDucking());
        setMagnification(makeX11Magnification());
        setInputHooks(makeX11InputHooks());
        setWindows(makeX11Windows());
        setScreen(makeX11Screen());
        setScreenCapture(makeX11ScreenCapture());
        setPaths(makeSystemPaths());
        setRegistry(makeSystemRegistry());
        setAccessibilityState(makeSystemAccessibilityState());
    });
}

}  // namespace platform
