/*
 * Plays a camera back end in memory, so that a test decides which devices exist, which calls fail
 * and when frames arrive. Opening a path yields a device object that refers back to the shared
 * camera and looks its scripted device up again on each call. Starting it creates a stream with
 * its own thread; a pushed frame goes into that stream's queue, and the thread takes it out and
 * runs the callback. One mutex guards devices, log, queues and counters, and it is released while
 * a callback runs. Waiting for delivery compares the totals of pushed and handled frames.
 */
#include "platform/fake/fake_camera.h"

#include <chrono>

namespace platform {

namespace {

// Gives the format part of a setFormat log line, such as "RGB24 1920x1080". Scripted failure
// prefixes are matched against this text, so changing its layout changes which calls fail.
std::string formatText(const CameraFormat& f) {
    return f.pixelFormat + " " + std::to_string(f.width) + "x" + std::to_string(f.height);
}

}  // namespace

// Shared by the camera's map and the thread's own function, so it outlives its removal from the
// map until that thread has ended.
struct FakeCamera::Stream {
    struct Frame {
        std::vector<std::uint8_t> pixels;
        int width = 0;
        int height = 0;
        int stride = 0;
    };
    CameraFrameCallback callback;
    std::condition_variable cond;  // waits under FakeCamera::mutex_
    std::deque<Frame> queue;
    bool stopping = false;
    std::thread thread;
};

// Holds the path instead of a Device pointer, because changes to the device list can move or
// destroy the entries. Once the device is removed, lookups fail; they work again if the same path
// is added back. The shared owner keeps the camera alive as long as this object.
class FakeCamera::OpenDevice : public CameraDevice {
public:
    OpenDevice(std::shared_ptr<FakeCamera> owner, std::string path) : owner_(std::move(owner)), path_(std::move(path)) {}
    // Stopping here joins the thread; destroying a std::thread that is still joinable would end
    // the program.
    ~OpenDevice() override { stop(); }

    std::vector<CameraFormat> formats() override {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        return d ? d->formats : std::vector<CameraFormat>{};
    }

    // The format is stored without being compared with the device's list, so a test that wants a
    // refusal has to script it with fail().
    bool setFormat(const CameraFormat& format) override {
        // Must come before the lock: record() takes the same mutex, which is not recursive.
        if (!owner_->record("setFormat " + path_ + " " + formatText(format))) return false;
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        if (!d) return false;
        d->current = format;
        return true;
    }

    CameraFormat currentFormat() override {
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        return d ? d->current : CameraFormat{};
    }

    bool queryControl(CameraControl control, CameraControlRange& range) override {
        if (!owner_->record("queryControl " + path_ + " " + cameraControlName(control))) return false;
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        if (!d) return false;
        auto it = d->controls.find(control);
        // A control the device lacks answers false and leaves `range` untouched.
        if (it == d->controls.end()) return false;
        range = it->second.range;
        return true;
    }

    bool getControl(CameraControl control, std::int32_t& value) override {
        if (!owner_->record("getControl " + path_ + " " + cameraControlName(control))) return false;
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        if (!d) return false;
        auto it = d->controls.find(control);
        if (it == d->controls.end()) return false;
        value = it->second.value;
        return true;
    }

    // The value is stored without a check against the control's range, and the flags go into the
    // log line and nowhere else.
    bool setControl(CameraControl control, std::int32_t value, std::uint32_t flags) override {
        if (!owner_->record("setControl " + path_ + " " + cameraControlName(control) + " " +
                            std::to_string(value) + " " + std::to_string(flags)))
            return false;
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        Device* d = owner_->find(path_);
        if (!d) return false;
        auto it = d->controls.find(control);
        if (it == d->controls.end()) return false;
        it->second.value = value;
        return true;
    }

    bool start(CameraFrameCallback callback) override {
        // An empty callback is refused before anything is logged, while a scripted failure does
        // leave its line in the log.
        if (!callback || !owner_->record("start " + path_)) return false;
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        // One stream per path: a second start fails until the first is stopped, even through
        // another object opened on the same path.
        if (!owner_->find(path_) || owner_->streams_.count(path_)) return false;
        auto stream = std::make_shared<Stream>();
        stream->callback = std::move(callback);
        FakeCamera* owner = owner_.get();
        // The new thread first blocks on the mutex held here, so it cannot run before the stream
        // is in the map. A plain owner pointer is enough because stop() joins the thread while
        // owner_ still holds the camera.
        stream->thread = std::thread([owner, stream] {
            std::unique_lock<std::mutex> lk(owner->mutex_);
            for (;;) {
                // The condition is tested before sleeping, so a frame pushed before the thread
                // gets here is not missed.
                stream->cond.wait(lk, [&] { return stream->stopping || !stream->queue.empty(); });
                if (stream->stopping) break;
                Stream::Frame frame = std::move(stream->queue.front());
                stream->queue.pop_front();
                // Unlocked so that the callback can call the camera's own methods and tests can
                // push more frames meanwhile.
                lk.unlock();
                CameraFrame view;
                // The view borrows the local frame's bytes, so the pointer is valid only until the
                // callback returns.
                view.pixels = frame.pixels.data();
                view.width = frame.width;
                view.height = frame.height;
                view.stride = frame.stride;
                stream->callback(view);
                lk.lock();
                // Counted after the callback has returned, which lets waitDelivered() promise that
                // its effects are complete.
                ++owner->delivered_;
                owner->deliveredCond_.notify_all();
            }
        });
        owner_->streams_[path_] = stream;
        started_ = true;
        return true;
    }

    void stop() override {
        // Only the object whose start succeeded goes on, so a failed second start cannot end
        // another object's stream.
        if (!started_) return;
        started_ = false;
        // The result is ignored: a scripted "stop" failure is logged, but the stream still ends.
        owner_->record("stop " + path_);
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard<std::mutex> lock(owner_->mutex_);
            auto it = owner_->streams_.find(path_);
            if (it == owner_->streams_.end()) return;
            stream = it->second;
            // Once out of the map the stream gets no more frames. With 5 pushed, 2 delivered, 1 in
            // its callback and 2 queued, the count rises to 4 here and to 5 when that callback
            // returns.
            owner_->streams_.erase(it);
            stream->stopping = true;
            // Frames still queued are never delivered; they count as handled for the waiters.
            owner_->delivered_ += stream->queue.size();
            stream->queue.clear();
        }
        stream->cond.notify_all();
        // Joined without the lock, since the thread needs the mutex to leave its wait or finish
        // its count. Do not call stop() from the frame callback, as a thread cannot join itself.
        stream->thread.join();
        owner_->deliveredCond_.notify_all();
    }

private:
    std::shared_ptr<FakeCamera> owner_;
    std::string path_;
    bool started_ = false;
};

FakeCamera::FakeCamera() = default;

FakeCamera::~FakeCamera() = default;

std::vector<CameraDeviceInfo> FakeCamera::devices() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<CameraDeviceInfo> list;
    for (const Device& d : devices_) list.push_back({d.friendlyName, d.devicePath});
    return list;
}

// The attempt is logged before the path is looked up, so opening an unknown device also shows in
// the log.
std::unique_ptr<CameraDevice> FakeCamera::open(const std::string& devicePath) {
    if (!record("open " + devicePath)) return nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!find(devicePath)) return nullptr;
    }
    // shared_from_this() requires that the camera itself is owned by a std::shared_ptr.
    return std::make_unique<OpenDevice>(shared_from_this(), devicePath);
}

void FakeCamera::setDevices(std::vector<Device> devices) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_ = std::move(devices);
}

void FakeCamera::addDevice(Device device) {
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.push_back(std::move(device));
}

// Removes the first match and leaves a running stream alone: its frames keep flowing until the
// device object stops it.
void FakeCamera::removeDevice(const std::string& devicePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = devices_.begin(); it != devices_.end(); ++it)
        if (it->devicePath == devicePath) {
            devices_.erase(it);
            return;
        }
}

void FakeCamera::fail(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.push_back(prefix);
}

void FakeCamera::clearFailures() {
    std::lock_guard<std::mutex> lock(mutex_);
    failures_.clear();
}

bool FakeCamera::pushFrame(const std::vector<std::uint8_t>& pixels, int width, int height, int stride,
                           const std::string& devicePath) {
    std::shared_ptr<Stream> stream;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (devicePath.empty()) {
            // Without a path the target must be unambiguous, so no stream or two streams both give
            // false.
            if (streams_.size() != 1) return false;
            stream = streams_.begin()->second;
        } else {
            auto it = streams_.find(devicePath);
            if (it == streams_.end()) return false;
            stream = it->second;
        }
        Stream::Frame frame;
        frame.pixels = pixels;
        frame.width = width;
        frame.height = height;
        // Zero or a negative stride means tightly packed rows of three bytes per pixel: width 640
        // gives 1920.
        frame.stride = stride > 0 ? stride : width * 3;
        stream->queue.push_back(std::move(frame));
        // Raised under the same lock as the queue insertion, so a waiter never sees a queued frame
        // that is not yet counted.
        ++pushed_;
    }
    stream->cond.notify_all();
    return true;
}

// Returns at once when nothing is outstanding, and false if the time runs out first. The totals
// cover all streams, so a slow callback on one device delays a wait meant for another.
bool FakeCamera::waitDelivered(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return deliveredCond_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return delivered_ >= pushed_; });
}

std::uint64_t FakeCamera::delivered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
}

bool FakeCamera::streaming(const std::string& devicePath) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_.count(devicePath) != 0;
}

std::vector<std::string> FakeCamera::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeCamera::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

// An unknown device or control also gives 0, so that answer alone does not prove a control was set
// to 0.
std::int32_t FakeCamera::controlValue(const std::string& devicePath, CameraControl control) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Device& d : devices_)
        if (d.devicePath == devicePath) {
            auto it = d.controls.find(control);
            return it == d.controls.end() ? 0 : it->second.value;
        }
    return 0;
}

// Logs first and then tests the prefixes, so failed calls are in the log too. Matching is purely
// textual: "open /dev/video1" also fails "open /dev/video10", and an empty prefix fails every
// recorded call. The caller must not hold mutex_.
bool FakeCamera::record(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(line);
    for (const std::string& prefix : failures_)
        if (line.compare(0, prefix.size(), prefix) == 0) return false;
    return true;
}

// The pointer leads into devices_, so use it only while the lock is held; a later change to the
// list can invalidate it.
FakeCamera::Device* FakeCamera::find(const std::string& devicePath) {
    for (Device& d : devices_)
        if (d.devicePath == devicePath) return &d;
    return nullptr;
}

}  // namespace platform
