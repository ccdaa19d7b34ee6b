// What the camera capture and the gesture bridge need of the camera renderer. The renderer
// implements it (the camera window connects the two); tests implement it to watch frames and
// reactions.
#pragma once

#include <string>

#include "platform/camera/camera.h"

struct GestureResult;

class CameraRenderer {
public:
    virtual ~CameraRenderer() = default;

    // Tries the renderer's frame lock; when it is free, the frame (copied) becomes the newest one
    // to draw and the result is true. A busy lock drops the frame: false. Runs on the capture's
    // stream thread and never waits.
    virtual bool TryReplaceFrame(const platform::CameraFrame& frame) = 0;
    // Under the frame lock (waiting for it), forgets the newest frame.
    virtual void ReleaseFrame() = 0;

    // The view's rotation in radians: 0, -pi/2, pi or pi/2.
    virtual float Rotation() = 0;
    // The size of the frames the capture delivers, as they arrive.
    virtual void SetTextureSize(int width, int height) = 0;
    // The frame size as displayed (width and height exchanged by a quarter turn).
    virtual void SetFrameSize(int width, int height) = 0;
    // The running camera's device key: loads its mirror and turn settings. Kept by the capture
    // until ClearDeviceName, which the capture calls when it stops.
    virtual void ApplyDeviceSettings(const std::string* deviceKey) = 0;
    virtual void ClearDeviceName() = 0;

    // The gesture library's verdict on one analysed frame (null when it gave none). Runs on the
    // gesture timer's thread.
    virtual void ReactToGesture(const GestureResult* result) = 0;
};
