// Installs the real back end of every platform service; called once at program start.
// One line per service.
#include <mutex>

#include "platform/automation/accessibility_state.h"
#include "platform/automation/automation.h"
#include "platform/automation/edit_window.h"
#include "platform/automation/win_events.h"
#include "platform/camera/camera.h"
#include "platform/core/audio_ducking.h"
#include "platform/core/backend.h"
#include "platform/core/desktop.h"
#include "platform/core/machine.h"
#include "platform/screen/magnification.h"
#include "platform/core/paths.h"
#include "platform/core/processes.h"
#include "platform/real/atspi/atspi_automation.h"
#include "platform/real/atspi/atspi_win_events.h"
#include "platform/real/x11/x11_services.h"
#include "platform/core/registry.h"
#include "platform/core/timer_queue.h"

namespace platform {

// Runs on the calling thread and returns once the whole list has been installed. Later calls do
// nothing, and a call made while the first is still running waits for it to finish. If a factory
// or setter throws, the flag stays unset and the next call starts again from the top.
void installRealBackends() {
    static std::once_flag once;
    std::call_once(once, [] {
        setTimerQueues(makeThreadTimerQueues());
        setProcesses(makeSystemProcesses());
        setDesktop(makeSystemDesktop());
        setMachine(makeSystemMachine());
        setAudioDucking(makeNullAudioDucking());
        setMagnification(makeX11Magnification());
        setInputHooks(makeX11InputHooks());
        setWindows(makeX11Windows());
        setScreen(makeX11Screen());
        setScreenCapture(makeX11ScreenCapture());
        // The video module loader asks paths() for the program folder, so this has to be in place
        // before the first openVideoStream call.
        setPaths(makeSystemPaths());
        setRegistry(makeSystemRegistry());
        // Only builds the object; the session bus is not contacted until setScreenReaderFlag is
        // called.
        setAccessibilityState(makeSystemAccessibilityState());
        setEditWindows(makeSystemEditWindows());
        setCamera(makeSystemCamera());
        setAutomation(makeAtspiAutomation());
        setWinEvents(makeAtspiWinEvents());
    });
}

}  // namespace platform
