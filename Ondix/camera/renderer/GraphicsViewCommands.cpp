// The view operations of the renderer: each changes the view under the view lock, then announces.
#include <cmath>

#include <wx/string.h>

#include "camera/renderer/GraphicsClass.h"
#include "features/common/Translated.h"
#include "shell/config/ConfigStore.h"

namespace {

// Builds the config path with the device name in quotes: device `cam` and entry `flip` give
// /"cam"/flip.
wxString DeviceKey(const std::string& device, const char* entry) {
    return wxString::Format("/\"%s\"/%s", wxString::FromUTF8(device), entry);
}

}  // namespace

// The translation serves as a format string for one int. The text is not forced, so a zoom command
// that leaves the level unchanged does not repeat it.
void GraphicsClass::AnnounceLevel(const char* id, int level) {
    Announce(wxString::Format(Translated(id), level).ToStdWstring(), false);
}

void GraphicsClass::ZoomIn() {
    int level = 0;
    // The level is taken inside the lock and announced after it, because speaking calls into the
    // window and may lead back to code that needs viewMutex_. The other commands follow the same
    // pattern.
    ChangeView([&](CameraView& v) { level = ApplyZoomIn(v); });
    AnnounceLevel(wxTRANSLATE("확대n"), level);
}

void GraphicsClass::ZoomOut() {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyZoomOut(v); });
    AnnounceLevel(wxTRANSLATE("축소n"), level);
}

void GraphicsClass::RestoreZoom(bool silent) {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyRestoreZoom(v); });
    if (!silent) AnnounceLevel(wxTRANSLATE("확대n"), level);
}

void GraphicsClass::ResetZoom() {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyResetZoom(v); });
    AnnounceLevel(wxTRANSLATE("축소n"), level);
}

void GraphicsClass::ZoomInAt(int x, int y) {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyZoomAt(v, x, y, ZoomAtKind::In); });
    AnnounceLevel(wxTRANSLATE("확대n"), level);
}

void GraphicsClass::ZoomOutAt(int x, int y) {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyZoomAt(v, x, y, ZoomAtKind::Out); });
    AnnounceLevel(wxTRANSLATE("축소n"), level);
}

void GraphicsClass::RestoreZoomAt(int x, int y) {
    int level = 0;
    ChangeView([&](CameraView& v) { level = ApplyZoomAt(v, x, y, ZoomAtKind::Restore); });
    AnnounceLevel(wxTRANSLATE("확대n"), level);
}

void GraphicsClass::PanBy(int dx, int dy) {
    int level = 0;
    ChangeView([&](CameraView& v) {
        ApplyPanBy(v, dx, dy);
        // The text carries the zoom level, not the pan, so it stays the same throughout a drag.
        level = ZoomLevelOf(v.quad.zoom);
    });
    AnnounceLevel(wxTRANSLATE("이동n"), level);  // every drag step; an unchanged text is dropped
}

void GraphicsClass::PanStep(int direction) {
    int level = 0;
    bool announce = false;
    ChangeView([&](CameraView& v) {
        announce = ApplyPanStep(v, direction);
        level = ZoomLevelOf(v.quad.zoom);
    });
    if (announce) AnnounceLevel(wxTRANSLATE("이동n"), level);
}

void GraphicsClass::AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) {
    // The :: selects the free function; without it the name finds this member, which does not take
    // a view.
    ChangeView([&](CameraView& v) { ::AnimatePanTo(v, x, y, passes); });
}

void GraphicsClass::ToggleFlip() {
    bool mirrored = false;
    std::string device;
    ChangeView([&](CameraView& v) {
        v.quad.mirrored = !v.quad.mirrored;
        mirrored = v.quad.mirrored;
        // Copied in the same locked step as the flip, so the setting is stored for the camera that
        // was current then.
        device = deviceName_;
    });
    Announce(wxString::Format(Translated(wxTRANSLATE("좌우반전s")),
                              mirrored ? Translated(wxTRANSLATE("켬")) : Translated(wxTRANSLATE("끔")))
                 .ToStdWstring(),
             false);
    if (!device.empty()) WriteConfigLong(DeviceKey(device, "flip"), mirrored ? 1 : 0);
}

void GraphicsClass::Rotate() {
    int degrees = 0, width = 0, height = 0;
    std::string device;
    ChangeView([&](CameraView& v) {
        v.rotation = NextRotation(v.rotation);
        degrees = RotationDegrees(v.rotation);
        width = v.quad.frameWidth;
        height = v.quad.frameHeight;
        device = deviceName_;
    });
    // Stored as quarter turns, so 270 degrees is written as 3. With no device key nothing is
    // stored.
    if (!device.empty()) WriteConfigLong(DeviceKey(device, "orientation"), degrees / 90);
    // Outside ChangeView because SetFrameSize locks viewMutex_ itself. 1920 x 1080 becomes 1080 x
    // 1920 and the capture target is rebuilt; a square frame keeps its target.
    SetFrameSize(height, width);  // a quarter turn swaps the displayed size
    AnnounceLevel(wxTRANSLATE("회전n"), degrees);
}

void GraphicsClass::ApplyDeviceSettings(const char* deviceKey) {
    const std::string device = deviceKey ? deviceKey : "";
    // An empty name makes later ToggleFlip and Rotate calls skip the config. The mirror and
    // rotation in force stay as they are, as they do when an entry is missing.
    ChangeView([&](CameraView&) { deviceName_ = device; });
    if (device.empty()) return;
    std::int32_t flip = 0;
    if (ReadConfigLong(DeviceKey(device, "flip"), flip)) ChangeView([&](CameraView& v) { v.quad.mirrored = flip != 0; });
    std::int32_t orientation = 0;
    if (ReadConfigLong(DeviceKey(device, "orientation"), orientation)) {
        const float rotation = RotationOfOrientation(orientation);
        int width = 0, height = 0;
        ChangeView([&](CameraView& v) {
            v.rotation = rotation;
            width = v.quad.frameWidth;
            height = v.quad.frameHeight;
        });
        // Orientations 1 and 3 lie on their side, so 1280 x 720 becomes 720 x 1280, while 0 and 2
        // keep the size. The swap starts from the size held now, which must be the unturned one.
        if (orientation == 1 || orientation == 3) SetFrameSize(height, width);
    }
}
