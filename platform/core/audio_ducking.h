// The running-utility audio state: an assistive program declares its audio as priority audio, so
// that other programs' audio is lowered (ducked) while it speaks, or all the time.
//
// Linux has no system-wide counterpart: the real back end accepts the declaration and does nothing.
// The fake records every declaration for the tests.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// State bits of the declaration (the Windows values).
constexpr std::uint32_t ANRUS_PRIORITY_AUDIO_ACTIVE = 0x04;
constexpr std::uint32_t ANRUS_PRIORITY_AUDIO_ACTIVE_NODUCK = 0x08;
constexpr std::uint32_t ANRUS_PRIORITY_AUDIO_DYNAMIC_DUCK = 0x10;

class AudioDucking {
public:
    virtual ~AudioDucking() = default;

    // Declares the audio state of the program that owns `window`: the bits of `mask` take the
    // values they have in `state`; bits outside the mask are ignored.
    virtual void setRunningUtilityState(std::uintptr_t window, std::uint32_t mask,
                                        std::uint32_t state) = 0;

    // Whether declarations lower other programs' audio here at all.
    virtual bool supported() const = 0;
};

// The installed back end (the fake until one is installed) and its set function.
std::shared_ptr<AudioDucking> audioDucking();
void setAudioDucking(std::shared_ptr<AudioDucking> backend);

// The real back end: nothing to declare on Linux.
std::shared_ptr<AudioDucking> makeNullAudioDucking();

}  // namespace platform
