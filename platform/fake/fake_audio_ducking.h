// Fake audio-ducking back end: records every declaration, from any thread.
#pragma once

#include <atomic>

#include "platform/core/audio_ducking.h"

namespace platform {

class FakeAudioDucking : public AudioDucking {
public:
    struct Declaration {
        std::uintptr_t window;
        std::uint32_t mask;
        std::uint32_t state;
        // Compares all three fields, so whole declarations, and through std::vector's own == whole
        // lists of them, can be checked against expected ones.
        bool operator==(const Declaration& o) const {
            return window == o.window && mask == o.mask && state == o.state;
        }
    };

    void setRunningUtilityState(std::uintptr_t window, std::uint32_t mask,
                                std::uint32_t state) override;

    bool supported() const override { return supportedFlag.load(); }
    // Atomic because supported() reads it without mutex_. It changes only that answer:
    // setRunningUtilityState() records even while it is false.
    std::atomic<bool> supportedFlag{true};  // what supported() answers

    std::vector<Declaration> declarations() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Declaration> declarations_;
};

}  // namespace platform
