/*
 * Keeps one process-wide slot for the window back end, which windows() reads and setWindows()
 * fills.
 */
#include "platform/screen/windows.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_windows.h"

namespace platform {

namespace {

BackendSlot<Windows, FakeWindows>& windowsSlot() {
    // Never deleted, so it stays usable during static destruction.
    static auto* slot = new BackendSlot<Windows, FakeWindows>;
    return *slot;
}

}  // namespace

std::shared_ptr<Windows> windows() { return windowsSlot().get(); }
void setWindows(std::shared_ptr<Windows> backend) { windowsSlot().set(std::move(backend)); }

}  // namespace platform
