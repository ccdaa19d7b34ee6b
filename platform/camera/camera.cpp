/*
 * Keeps the installed camera back end in one slot behind camera() and setCamera(), with FakeCamera
 * as the default, and turns control values into fixed names.
 */
#include "platform/camera/camera.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_camera.h"

namespace platform {

namespace {

BackendSlot<Camera, FakeCamera>& cameraSlot() {
    // Never deleted, so calls made during process exit still find the slot.
    static auto* slot = new BackendSlot<Camera, FakeCamera>;
    return *slot;
}

}  // namespace

const char* cameraControlName(CameraControl control) {
    switch (control) {
        case CameraControl::Zoom: return "Zoom";
        case CameraControl::Pan: return "Pan";
        case CameraControl::Tilt: return "Tilt";
        case CameraControl::Brightness: return "Brightness";
        case CameraControl::Contrast: return "Contrast";
        case CameraControl::PowerLineFrequency: return "PowerLineFrequency";
    }
    // Reached only by a value outside the enumeration; callers get an empty string, never null.
    return "";
}

std::shared_ptr<Camera> camera() { return cameraSlot().get(); }
void setCamera(std::shared_ptr<Camera> backend) { cameraSlot().set(std::move(backend)); }

}  // namespace platform
