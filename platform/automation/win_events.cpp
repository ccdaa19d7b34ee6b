/*
 * Holds the process-wide WinEvent back end in one slot, which winEvents() reads and setWinEvents()
 * replaces; the slot creates a FakeWinEvents on the first read that finds it empty.
 */
#include "platform/automation/win_events.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_win_events.h"

namespace platform {

namespace {

BackendSlot<WinEventSource, FakeWinEvents>& winEventsSlot() {
    static auto* slot = new BackendSlot<WinEventSource, FakeWinEvents>;  // never destroyed: threads
    return *slot;                                                        // may call it at exit
}

}  // namespace

std::shared_ptr<WinEventSource> winEvents() { return winEventsSlot().get(); }
void setWinEvents(std::shared_ptr<WinEventSource> backend) { winEventsSlot().set(std::move(backend)); }

}  // namespace platform
