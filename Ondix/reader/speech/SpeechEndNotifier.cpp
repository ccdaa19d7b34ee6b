#include "reader/speech/SpeechEndNotifier.h"

#include "platform/core/thread_name.h"

SpeechEndNotifier::SpeechEndNotifier() : pending_(kInitialCapacity), thread_([this] { Run(); }) {}

SpeechEndNotifier::~SpeechEndNotifier() { Shutdown(); }

void SpeechEndNotifier::Post(Callback callback) {
    if (!callback || !*callback) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        if (count_ == pending_.size()) {
            // Full while a slow callback runs: grow the ring, keeping the order. Whoever waits for
            // an end (the camera's reading goes line by line on them) would wait forever for a
            // dropped one.
            std::vector<Callback> grown(pending_.size() * 2);
            for (size_t i = 0; i < count_; ++i) grown[i] = std::move(pending_[(head_ + i) % pending_.size()]);
            pending_.swap(grown);
            head_ = 0;
        }
        pending_[(head_ + count_) % pending_.size()] = std::move(callback);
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
    platform::nameThisThread("Ondix speech");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || count_ > 0; });
        if (quit_) break;
        Callback callback = std::move(pending_[head_]);
        head_ = (head_ + 1) % pending_.size();
        --count_;
        lock.unlock();
        (*callback)();
        callback.reset();
        lock.lock();
    }
    for (auto& callback : pending_) callback.reset();
    count_ = 0;
}
