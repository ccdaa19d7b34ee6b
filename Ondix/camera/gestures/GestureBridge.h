// The program's side of the gesture library: it holds the library, its analysis handle and one
// pending camera frame. The capture's frame callback hands frames in; a 16 ms timer analyses the
// pending one and passes the verdict to the renderer's gesture reactions.
//
// One bridge per process at most, built on first use (GetGestureBridge, camera/capture/) and kept
// until ReleaseGestureBridge at quit.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "camera/gestures/GestureLibrary.h"
#include "platform/camera/camera.h"
#include "platform/core/timer_queue.h"

class CameraRenderer;

class GestureBridge {
public:
    // Loads the library from the program folder, makes the gesture timer queue and starts creating
    // the analysis handle on a background thread. Throws the int 1 when the library cannot be
    // loaded (or lacks one of its functions), or the timer queue cannot be made.
    GestureBridge();
    ~GestureBridge();
    GestureBridge(const GestureBridge&) = delete;
    GestureBridge& operator=(const GestureBridge&) = delete;

    // From the capture's stream thread: tries the frame lock and, when it is free, stores a packed
    // copy of the frame (rows of exactly width x 3 bytes) as the pending frame, replacing an older
    // one. False when the lock was busy (the frame is dropped for gestures).
    bool TryPutFrame(const platform::CameraFrame& frame);
    // Under the frame lock: the receiver of the verdicts (null: none).
    void SetRenderer(CameraRenderer* renderer);
    // Under the frame lock: frees the pending frame.
    void DropFrame();

    // One tick: with a pending frame, analyses it when the handle exists and forwards the verdict
    // to the renderer when one is set; then frees the frame.
    void Tick();

    // Waits for the handle creation, then gives the handle back to the library.
    void Release();

    bool HasHandle() const { return handle.load() != nullptr; }

    // The pending frame.
    std::int32_t frameWidth = 0;
    std::int32_t frameHeight = 0;
    std::unique_ptr<std::uint8_t[]> framePixels;
    std::uint64_t frameSize = 0;
    std::mutex frameMutex;  // guards the frame, the renderer and each analysis
    CameraRenderer* renderer = nullptr;
    std::atomic<void*> handle{nullptr};

private:
    void CreateHandle();
    // Analyses the pending frame (frame lock held); returns the library's record or null.
    const void* AnalyzeFrame();

    std::unique_ptr<GestureLibrary> module;
    std::thread createTask;
};

// The process's gesture timer queue, made by the bridge (0 while there is no bridge), and the 16 ms
// gesture timer on it (0 while no capture runs).
platform::TimerQueueHandle GestureTimerQueue();
std::atomic<platform::TimerHandle>& GestureTimer();

// The bridge when it exists, else null.
GestureBridge* ExistingGestureBridge();
bool GestureBridgeExists();
// The process's bridge, built on first use; throws the int 1 when it cannot be built (a later call
// tries again).
GestureBridge* GetGestureBridge();
// The gesture timer's callback.
void OnGestureTimer();
// Ends the bridge at quit, once every capture has stopped (the camera window closes first): deletes
// the timer queue (waiting for a running tick), waits for the handle creation, releases the handle
// and frees the bridge. The library stays loaded.
void ReleaseGestureBridge();
