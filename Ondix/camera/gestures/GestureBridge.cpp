/*
 * Holds one pending camera frame and has the gesture library analyse it on a timer. The stream
 * thread fills the slot through TryPutFrame, and OnGestureTimer runs Tick, which analyses the
 * frame, passes the verdict to the renderer and empties the slot. A background thread creates the
 * analysis handle, and until it is there ticks just discard frames. The frame lock covers the
 * slot, the renderer and the whole analysis. ReleaseGestureBridge ends the timer queue before it
 * gives up the handle.
 */
#include "camera/gestures/GestureBridge.h"

#include <cmath>
#include <cstring>

#include <wx/log.h>

#include "camera/capture/CameraRenderer.h"
#include "camera/gestures/GestureResult.h"

namespace {

std::atomic<GestureBridge*> bridge{nullptr};
std::atomic<platform::TimerQueueHandle> gestureTimerQueue{0};
std::atomic<platform::TimerHandle> gestureTimer{0};

constexpr float kQuarterTurn = static_cast<float>(M_PI / 2);

}  // namespace

GestureResult ReadGestureRecord(const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    auto field = [bytes](int offset) {
        // Copied with memcpy because the record is raw bytes with no promise of alignment. Each
        // box is four consecutive 32-bit values.
        std::int32_t value;
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    GestureResult result;
    result.gestureClass = field(kGestureRecordClassOffset);
    result.first = {field(kGestureRecordFirstBoxOffset), field(kGestureRecordFirstBoxOffset + 4),
                    field(kGestureRecordFirstBoxOffset + 8), field(kGestureRecordFirstBoxOffset + 12)};
    result.second = {field(kGestureRecordSecondBoxOffset), field(kGestureRecordSecondBoxOffset + 4),
                     field(kGestureRecordSecondBoxOffset + 8), field(kGestureRecordSecondBoxOffset + 12)};
    return result;
}

GestureBridge::GestureBridge() {
    module = GestureLibrary::Load();
    if (!module) throw 1;
    platform::TimerQueueHandle queue = platform::timerQueues()->createQueue();
    if (queue == 0) throw 1;
    gestureTimerQueue = queue;
    // Started last: the thread uses module, and a throw after it had started would destroy a
    // joinable std::thread, which ends the process.
    createTask = std::thread([this] { CreateHandle(); });
}

GestureBridge::~GestureBridge() {
    if (createTask.joinable()) createTask.join();
}

void GestureBridge::CreateHandle() {
    void* created = nullptr;
    // An exception leaving the thread function would end the process, so a failure of the fallback
    // too becomes a null handle, with which Tick analyses nothing.
    try {
        created = module->probe() ? module->createPrimary() : module->createFallback();
    } catch (...) {
        // The probe or the first creator failed (the library throws integers): the fallback
        // analysis serves.
        try {
            created = module->createFallback();
        } catch (...) {
            created = nullptr;
        }
    }
    handle.store(created);
}

bool GestureBridge::TryPutFrame(const platform::CameraFrame& frame) {
    std::unique_lock<std::mutex> lock(frameMutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    // The older frame goes before the new one is checked, so an invalid frame or failed allocation
    // leaves the slot empty. True therefore means only that the lock was free.
    framePixels.reset();
    frameSize = 0;
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 3) return true;
    const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
    const std::size_t size = row * static_cast<std::size_t>(frame.height);
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[size]);
    if (!pixels) return true;  // no memory: the slot stays empty
    // Rows may carry padding: at width 640 a row is 1920 bytes, so a stride of 2048 means copying
    // 1920 and skipping 128 each time. Without padding one copy does it.
    if (static_cast<std::size_t>(frame.stride) == row) {
        std::memcpy(pixels.get(), frame.pixels, size);
    } else {
        for (int y = 0; y < frame.height; ++y)
            std::memcpy(pixels.get() + row * y, frame.pixels + static_cast<std::size_t>(frame.stride) * y, row);
    }
    framePixels = std::move(pixels);
    frameSize = size;
    frameWidth = frame.width;
    frameHeight = frame.height;
    return true;
}

void GestureBridge::SetRenderer(CameraRenderer* receiver) {
    std::lock_guard<std::mutex> lock(frameMutex);
    renderer = receiver;
}

void GestureBridge::DropFrame() {
    std::lock_guard<std::mutex> lock(frameMutex);
    framePixels.reset();
    frameSize = 0;
}

void GestureBridge::Tick() {
    // Held through analysis and reaction; frames arriving meanwhile are dropped by TryPutFrame.
    // ReactToGesture must not call SetRenderer or DropFrame on this thread, since the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(frameMutex);
    if (!framePixels) return;
    if (handle.load() != nullptr) {
        const void* record = AnalyzeFrame();
        if (renderer) {
            GestureResult result;
            if (record) result = ReadGestureRecord(record);
            renderer->ReactToGesture(record ? &result : nullptr);
        }
    }
    framePixels.reset();
    frameSize = 0;
}

const void* GestureBridge::AnalyzeFrame() {
    void* h = handle.load();
    int turn = GESTURE_TURN_NONE;
    if (renderer) {
        const float rotation = renderer->Rotation();
        if (rotation == -kQuarterTurn) turn = GESTURE_TURN_COUNTERCLOCKWISE;
        else if (rotation == kQuarterTurn) turn = GESTURE_TURN_CLOCKWISE;
    }
    // The image module mirrors and turns the packed frame and calls the library with it.
    std::string error;
    module->analyzeImage(framePixels.get(), frameWidth, frameHeight, turn, module->analyzeFrame, h, &error);
    if (!error.empty()) wxLogDebug("gesture analysis: %s", error.c_str());
    // The handle starts with a pointer to the record, null when there is no verdict. Tick reads
    // the record before it gives up the lock.
    return *static_cast<void* const*>(h);
}

void GestureBridge::Release() {
    // CreateHandle may still be running; only after the join is the handle final and the module no
    // longer in use by that thread.
    if (createTask.joinable()) createTask.join();
    if (module) module->release(handle.load());
    handle.store(nullptr);
    module.reset();
}

platform::TimerQueueHandle GestureTimerQueue() { return gestureTimerQueue.load(); }
std::atomic<platform::TimerHandle>& GestureTimer() { return gestureTimer; }

GestureBridge* ExistingGestureBridge() { return bridge.load(); }
bool GestureBridgeExists() { return bridge.load() != nullptr; }

GestureBridge* GetGestureBridge() {
    if (GestureBridge* existing = bridge.load()) return existing;
    GestureBridge* made = nullptr;
    try {
        made = new GestureBridge();
    } catch (...) {
        throw 1;
    }
    // Published only once fully built, so other threads never see a half-made bridge and a failed
    // attempt leaves the pointer null.
    bridge.store(made);
    return made;
}

void OnGestureTimer() {
    if (GestureBridge* b = bridge.load()) b->Tick();
}

void ReleaseGestureBridge() {
    GestureBridge* b = bridge.load();
    if (!b) return;
    platform::TimerQueueHandle queue = gestureTimerQueue.exchange(0);
    // Waits for a running tick, so none can use the handle or the bridge while they are released
    // below. The timer goes with its queue, so its handle is just zeroed.
    if (queue != 0) platform::timerQueues()->deleteQueue(queue, true);
    gestureTimer = 0;
    b->Release();
    bridge.store(nullptr);
    delete b;
}
