// The WinEvent source: small notifications about windows and carets of every application (a
// window was created or shown, another window became the foreground, a caret moved, a text
// selection changed, the input desktop was switched), in the form the screen features' WinEvent
// thread expects.
//
// A hook is installed by a thread for a range of event ids; its callback runs on that same thread,
// inside platform::getNextMessage() (messages.h), one event at a time, in the order the events
// arrived. A thread that never waits for messages gets no events. After unhook() returns, no
// callback of that hook starts (events already queued for it are dropped).
//
// Event ids, object ids and child ids keep the numbers the program was designed with.
//
// AT-SPI2 / X11 mapping (the real back end): object create / show <- X11 MapNotify and
// CreateNotify of top-level windows (object id kObjectIdWindow); foreground <- a change of the
// window manager's _NET_ACTIVE_WINDOW (the new active client window, kObjectIdWindow), whether its
// program answers or not; caret location change <-
// object:text-caret-moved of the focused text (object id kObjectIdCaret, the legacy caret object
// of automation.h gives its place); text selection change <- object:text-selection-changed
// (object id kObjectIdClient); desktop switch: X11 has one desktop, so it is never sent.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/automation/automation_types.h"

namespace platform {

namespace winevent {
constexpr std::uint32_t Min = 0x00000001;
constexpr std::uint32_t Max = 0x7FFFFFFF;
constexpr std::uint32_t SystemForeground = 0x0003;
constexpr std::uint32_t SystemDesktopSwitch = 0x0020;
constexpr std::uint32_t ObjectCreate = 0x8000;
constexpr std::uint32_t ObjectShow = 0x8002;
constexpr std::uint32_t ObjectLocationChange = 0x800B;
constexpr std::uint32_t ObjectTextSelectionChanged = 0x8014;
// Hook flags: events are delivered to the hooking thread's message wait.
constexpr std::uint32_t OutOfContext = 0x0000;
}  // namespace winevent

using WinEventHook = std::uintptr_t;  // 0 is no hook

// hook, event id, window, object id, child id, the id of the thread that raised the event (0 when
// unknown), the event time in milliseconds.
using WinEventCallback = std::function<void(WinEventHook hook, std::uint32_t event, NativeWindowHandle window,
                                            std::int32_t objectId, std::int32_t childId,
                                            std::uint32_t eventThread, std::uint32_t eventTime)>;

class WinEventSource {
public:
    virtual ~WinEventSource() = default;

    // Installs a hook for events eventMin..eventMax (inclusive) on the calling thread. Returns 0
    // when it cannot be installed (an empty callback, an empty range, or a refusal).
    virtual WinEventHook setHook(std::uint32_t eventMin, std::uint32_t eventMax, WinEventCallback callback,
                                 std::uint32_t flags = winevent::OutOfContext) = 0;

    // Removes a hook, from any thread. False for an unknown hook.
    virtual bool unhook(WinEventHook hook) = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<WinEventSource> winEvents();
void setWinEvents(std::shared_ptr<WinEventSource> backend);

}  // namespace platform
