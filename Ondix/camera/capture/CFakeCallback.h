// The frame callback of every capture stream: one process-wide instance whose `owner` is the
// capture started last. Each frame goes to the renderer and to the gesture bridge, each only when
// its lock is free at once; a busy lock drops the frame for that path only.
#pragma once

#include <atomic>

#include "platform/camera/camera.h"

class CameraCapture;

class CFakeCallback {
public:
    static CFakeCallback& Instance();

    // Hands one frame on; always 0. Runs on the stream's thread and never waits.
    int SampleCB(double sampleTime, const platform::CameraFrame& frame);
    // Not used by any stream; 0.
    int BufferCB(double sampleTime, const unsigned char* buffer, long length);

    std::atomic<CameraCapture*> owner{nullptr};

private:
    CFakeCallback() = default;
};
