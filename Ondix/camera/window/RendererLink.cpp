/*
 * Lets the capture and the gesture code work on a GraphicsClass without knowing it. Camera frames
 * are checked, copied into tightly packed rows and offered to the renderer; settings and sizes
 * pass straight through. A gesture result goes to the free function ReactToGesture together with
 * the link itself, while the view is read through ViewState and changed through ChangeView or
 * AnimatePanTo. The reference to the renderer is the only state.
 */
#include "camera/window/RendererLink.h"

#include <cstring>
#include <memory>

#include "camera/renderer/GraphicsClass.h"

bool RendererLink::TryReplaceFrame(const platform::CameraFrame& frame) {
    // A pixel takes 3 bytes, so a frame 640 wide needs a stride of at least 1920; a larger stride
    // counts as row padding.
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 3) return false;
    // The copy is made before the lock is tried, so that the renderer's lock is held only to swap.
    auto copy = std::make_shared<CameraFrame>();
    copy->width = frame.width;
    copy->height = frame.height;
    copy->stride = frame.width * 3;
    copy->pixels.resize(static_cast<std::size_t>(copy->stride) * frame.height);
    // Copied row by row, because the source may pad its rows and the copy does not: with width 639
    // and stride 1920, 1917 bytes of each row are kept.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(copy->pixels.data() + static_cast<std::size_t>(y) * copy->stride,
                    frame.pixels + static_cast<std::size_t>(y) * frame.stride, copy->stride);
    return renderer_.OfferFrame(std::move(copy));
}

void RendererLink::ReleaseFrame() { renderer_.ClearFrame(); }

float RendererLink::Rotation() { return renderer_.View().rotation; }

void RendererLink::SetTextureSize(int width, int height) { renderer_.SetTextureSize(width, height); }

void RendererLink::SetFrameSize(int width, int height) { renderer_.SetFrameSize(width, height); }

void RendererLink::ApplyDeviceSettings(const std::string* deviceKey) {
    // No key becomes a null C string, the same call that ClearDeviceName makes.
    renderer_.ApplyDeviceSettings(deviceKey ? deviceKey->c_str() : nullptr);
}

void RendererLink::ClearDeviceName() { renderer_.ApplyDeviceSettings(nullptr); }

// The leading :: picks the free function; without it the name would find this member.
void RendererLink::ReactToGesture(const GestureResult* result) { ::ReactToGesture(*this, result); }

GestureViewState RendererLink::ViewState() {
    const CameraView v = renderer_.View();
    GestureViewState s;
    s.readingState = renderer_.readingState.load();
    s.gesturesIgnored = renderer_.gesturesIgnored.load();
    s.zoom = v.quad.zoom;
    s.mirrored = v.quad.mirrored;
    s.frameWidth = v.quad.frameWidth;
    s.frameHeight = v.quad.frameHeight;
    s.rotation = v.rotation;
    s.panX = v.panX;
    s.panY = v.panY;
    s.restoreZoomLevel = v.restoreZoomLevel;
    s.motionAnnounced = v.motionAnnounced;
    return s;
}

void RendererLink::SetZoom(float zoom) {
    renderer_.ChangeView([zoom](CameraView& v) { v.quad.zoom = zoom; });
}

void RendererLink::AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) {
    renderer_.AnimatePanTo(x, y, passes);
}

void RendererLink::SetGestureIcon(int icon) {
    renderer_.ChangeView([icon](CameraView& v) { v.gestureIcon = icon; });
}

void RendererLink::SetMotionAnnounced(int value) {
    renderer_.ChangeView([value](CameraView& v) { v.motionAnnounced = value; });
}

void RendererLink::Announce(const wxString& text, bool force) { renderer_.Announce(text.ToStdWstring(), force); }
