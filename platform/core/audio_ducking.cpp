/*
 * Keeps the installed audio ducking back end in one slot, with FakeAudioDucking as the default,
 * and supplies a back end that ignores declarations.
 */
#include "platform/core/audio_ducking.h"

#include "platform/core/backend.h"
#include "platform/fake/fake_audio_ducking.h"

namespace platform {

namespace {

class NullAudioDucking : public AudioDucking {
public:
    void setRunningUtilityState(std::uintptr_t, std::uint32_t, std::uint32_t) override {}
    bool supported() const override { return false; }
};

BackendSlot<AudioDucking, FakeAudioDucking>& audioDuckingSlot() {
    static auto* slot = new BackendSlot<AudioDucking, FakeAudioDucking>;
    return *slot;
}

}  // namespace

std::shared_ptr<AudioDucking> audioDucking() { return audioDuckingSlot().get(); }
void setAudioDucking(std::shared_ptr<AudioDucking> backend) { audioDuckingSlot().set(std::move(backend)); }

// Only creates the object; it takes effect once passed to setAudioDucking(), and until then an
// empty slot yields the fake.
std::shared_ptr<AudioDucking> makeNullAudioDucking() { return std::make_shared<NullAudioDucking>(); }

}  // namespace platform
