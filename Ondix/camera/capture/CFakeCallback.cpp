/*
 * Passes each valid frame of the owner capture to its renderer and to the gesture bridge, and
 * drops it for both while the capture is frozen or holds a text.
 */
#include "camera/capture/CFakeCallback.h"

#include <mutex>

#include "camera/capture/CameraCapture.h"
#include "camera/capture/CameraRenderer.h"
#include "camera/gestures/GestureBridge.h"

CFakeCallback& CFakeCallback::Instance() {
    static CFakeCallback* instance = new CFakeCallback;  // never freed: streams may still hold it
    return *instance;
}

int CFakeCallback::SampleCB(double, const platform::CameraFrame& frame) {
    CameraCapture* capture = owner.load();
    if (!capture || capture->frozen || capture->textHold) return 0;
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 3) return 0;
    {
        // CameraCapture::Stop holds this mutex while it stops the stream, so waiting here could
        // block both threads; a failed try drops the frame.
        std::unique_lock<std::mutex> lock(capture->sampleMutex, std::try_to_lock);
        if (lock.owns_lock())
            if (CameraRenderer* renderer = capture->renderer.load()) renderer->TryReplaceFrame(frame);
    }
    if (GestureBridge* bridge = ExistingGestureBridge()) bridge->TryPutFrame(frame);
    return 0;
}

int CFakeCallback::BufferCB(double, const unsigned char*, long) { return 0; }
