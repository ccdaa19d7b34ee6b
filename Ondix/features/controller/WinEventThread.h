// The WinEvent thread, second of the controller's worker threads: it hooks every WinEvent, switches
// on the features the settings mark as on, asks the GUI thread to refresh the screen panel, and
// then serves the events of four kinds: a window created or shown (a known overlay of another
// program is made click-through), a caret moved (the magnifier follows it), a rich-edit selection
// changed (queued for the reader) and the input desktop switched (highlight and magnifier restarted
// or stopped).
//
// OnWinEvent itself only filters, notes the event's window and queues the work to its own thread's
// message loop: accessibility calls, settings writes and messages to the magnifier may block, and
// they run there, outside the callback.
#pragma once

#include <cstdint>

#include "features/common/WorkerThread.h"
#include "platform/automation/win_events.h"

// The thread's body (param: the WinEvent worker's {stop event, controller}); returns 0.
int WinEventThread(WorkerThreadParam* param);

// The WinEvent callback; runs on the WinEvent thread inside its message wait.
void OnWinEvent(platform::WinEventHook hook, std::uint32_t event, platform::NativeWindowHandle window,
                std::int32_t objectId, std::int32_t childId, std::uint32_t eventThread,
                std::uint32_t eventTime);

// Private messages of the WinEvent thread: the work queued by OnWinEvent.
constexpr std::uint32_t WINEVENT_MSG_WINDOW_SHOWN = 0x0400 + 0x101;       // wParam: window
constexpr std::uint32_t WINEVENT_MSG_CARET_MOVED = 0x0400 + 0x102;        // wParam: window; lParam: child id
constexpr std::uint32_t WINEVENT_MSG_SELECTION_CHANGED = 0x0400 + 0x103;  // wParam: window; lParam: child id
constexpr std::uint32_t WINEVENT_MSG_DESKTOP_SWITCH = 0x0400 + 0x104;
