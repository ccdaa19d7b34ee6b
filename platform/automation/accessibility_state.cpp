/*
 * Holds the process-wide accessibility-state back end in one slot that both functions share. The
 * slot is made on first use and never destroyed, so a call during exit still finds it.
 */
#include "platform/automation/accessibility_state.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_accessibility_state.h"

namespace platform {

namespace {

BackendSlot<AccessibilityState, FakeAccessibilityState>& accessibilityStateSlot() {
    static auto* slot = new BackendSlot<AccessibilityState, FakeAccessibilityState>;
    return *slot;
}

}  // namespace

std::shared_ptr<AccessibilityState> accessibilityState() { return accessibilityStateSlot().get(); }
void setAccessibilityState(std::shared_ptr<AccessibilityState> backend) {
    accessibilityStateSlot().set(std::move(backend));
}

}  // namespace platform
