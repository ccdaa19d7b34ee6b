/*
 * Appends every declaration to a list under a mutex, repeats included, and hands out copies, so a
 * caller can walk its snapshot while other threads declare more.
 */
#include "platform/fake/fake_audio_ducking.h"

namespace platform {

void FakeAudioDucking::setRunningUtilityState(std::uintptr_t window, std::uint32_t mask,
                                              std::uint32_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    declarations_.push_back({window, mask, state});
}

std::vector<FakeAudioDucking::Declaration> FakeAudioDucking::declarations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return declarations_;
}

void FakeAudioDucking::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    declarations_.clear();
}

}  // namespace platform
