// Connects the camera renderer to the capture and the gesture bridge: what they need of the
// renderer (CameraRenderer, GestureView) carried out on a GraphicsClass. The link owns nothing;
// the camera window keeps it as long as the renderer.
#pragma once

#include "camera/capture/CameraRenderer.h"
#include "camera/gestures/GestureReactions.h"

class GraphicsClass;

class RendererLink : public CameraRenderer, public GestureView {
public:
    explicit RendererLink(GraphicsClass& renderer) : renderer_(renderer) {}

    // CameraRenderer
    bool TryReplaceFrame(const platform::CameraFrame& frame) override;
    void ReleaseFrame() override;
    float Rotation() override;
    void SetTextureSize(int width, int height) override;
    void SetFrameSize(int width, int height) override;
    void ApplyDeviceSettings(const std::string* deviceKey) override;
    void ClearDeviceName() override;
    void ReactToGesture(const GestureResult* result) override;

    // GestureView
    GestureViewState ViewState() override;
    void SetZoom(float zoom) override;
    void AnimatePanTo(std::optional<float> x, std::optional<float> y, int passes) override;
    void SetGestureIcon(int icon) override;
    void SetMotionAnnounced(int value) override;
    void Announce(const wxString& text, bool force) override;

private:
    GraphicsClass& renderer_;
};
