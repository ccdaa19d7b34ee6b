// The thread of one frame stream: reads a frame, hands it on, waits for the stream's pace, again,
// until it is stopped or no frame can be read any more.
//
// A device may hold a read up for a long time (a camera that went away can take seconds to say so),
// so stop() waits only a bounded time for the thread: a thread still held up then ends by itself
// later, keeping alive what its steps hold (they own their source through shared pointers). Nothing
// is handed on, and the end is not reported, once stop() has begun.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class StreamThread {
public:
    struct Steps {
        std::function<bool()> read;     // the next frame into the source's own state; false: none any more
        std::function<void()> deliver;  // hands the frame read on (never once stop() has begun)
        std::function<void()> ended;    // the stream ended by itself (not after stop() has begun)
        std::chrono::steady_clock::duration interval{};  // between frames; zero: as fast as read returns
    };

    StreamThread() = default;
    ~StreamThread() { stop(); }
    StreamThread(const StreamThread&) = delete;
    StreamThread& operator=(const StreamThread&) = delete;

    // Starts the thread; false when it runs already or cannot be made.
    bool start(Steps steps);
    // Ends the stream: returns once the thread has ended, or after `wait` (the thread then ends by
    // itself). Nothing more is delivered or reported once it has begun.
    void stop(std::chrono::milliseconds wait = std::chrono::milliseconds(1000));
    bool running() const { return thread_.joinable(); }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool stopping = false;
        bool finished = false;
    };
    static void Run(const std::shared_ptr<Shared>& shared, const Steps& steps);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace platform
