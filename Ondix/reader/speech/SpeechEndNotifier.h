// Runs the end callbacks that the audio thread raises on a thread of its own. PortAudio's callback
// thread only hands them over: an end callback may then stop speech, queue more or change the output
// device, none of which may happen inside PortAudio's own callback.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "reader/speech/SpeechCallbacks.h"

class SpeechEndNotifier {
public:
    using Callback = std::shared_ptr<const SpeechEndCallback>;

    SpeechEndNotifier();  // starts the thread; throws std::system_error when it cannot
    ~SpeechEndNotifier();  // Shutdown()
    SpeechEndNotifier(const SpeechEndNotifier&) = delete;
    SpeechEndNotifier& operator=(const SpeechEndNotifier&) = delete;

    // Queues one call of `callback`; none is ever dropped, however slow the callbacks are. Allocates
    // only when more calls are pending than ever before (the audio thread posts). Callbacks run one
    // at a time, in order.
    void Post(Callback callback);

    // Ends the thread after the callback that is running; what is still queued is dropped.
    // Not to be called from an end callback.
    void Shutdown();

private:
    void Run();

    static constexpr size_t kInitialCapacity = 16;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Callback> pending_;  // a ring of pending calls; grows when full
    size_t head_ = 0;
    size_t count_ = 0;
    bool quit_ = false;
    std::thread thread_;
};
