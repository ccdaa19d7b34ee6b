#include "reader/speech/SpeechEndNotifier.h"

SpeechEndNotifier::SpeechEndNotifier() : thread_([this] { Run(); }) {}

SpeechEndNotifier::~SpeechEndNotifier() { Shutdown(); }

void SpeechEndNotifier::Post(Callback callback) {
    if (!callback || !*callback) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_ || count_ == kCapacity) return;  // full only while a callback hangs: drop the new one
        pending_[(head_ + count_) % kCapacity] = std::move(callback);
        ++count_;
    }
    wake_.notify_one();
}

void SpeechEndNotifier::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void SpeechEndNotifier::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || count_ > 0; });
        if (quit_) break;
        Callback callback = std::move(pending_[head_]);
        head_ = (head_ + 1) % kCapacity;
        --count_;
        lock.unlock();
        (*callback)();
        callback.reset();
        lock.lock();
    }
    for (auto& callback : pending_) callback.reset();
    count_ = 0;
}
