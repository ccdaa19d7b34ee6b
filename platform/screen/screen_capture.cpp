/*
 * Keeps the screen capture back end in one process-wide slot, which the getter reads and the
 * setter replaces.
 */
#include "platform/screen/screen_capture.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_screen_capture.h"

namespace platform {

namespace {

BackendSlot<ScreenCapture, FakeScreenCapture>& screenCaptureSlot() {
    // Never deleted, so it stays usable while other statics are destroyed.
    static auto* slot = new BackendSlot<ScreenCapture, FakeScreenCapture>;
    return *slot;
}

}  // namespace

std::shared_ptr<ScreenCapture> screenCapture() { return screenCaptureSlot().get(); }
void setScreenCapture(std::shared_ptr<ScreenCapture> backend) { screenCaptureSlot().set(std::move(backend)); }

}  // namespace platform
