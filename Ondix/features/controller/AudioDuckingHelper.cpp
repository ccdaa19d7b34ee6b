/*
 * Turns a ducking mode into state bits and declares them to the platform for one window. Apply
 * does this under the object's lock, so declarations from different threads go out one at a time.
 */
#include "features/controller/AudioDuckingHelper.h"

#include <system_error>

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/window.h>

#include "features/common/Translated.h"
#include "platform/core/audio_ducking.h"

namespace {

// Both declared bits always go in the mask, so a mode change clears the bit it no longer sets.
constexpr std::uint32_t kDuckingMask =
    platform::ANRUS_PRIORITY_AUDIO_ACTIVE | platform::ANRUS_PRIORITY_AUDIO_DYNAMIC_DUCK;

// Going from mode 1 to mode 2 drops the dynamic-duck bit and keeps the active one.
std::uint32_t StateOfMode(std::int32_t mode) {
    switch (mode) {
    case 1: return platform::ANRUS_PRIORITY_AUDIO_ACTIVE | platform::ANRUS_PRIORITY_AUDIO_DYNAMIC_DUCK;
    case 2: return platform::ANRUS_PRIORITY_AUDIO_ACTIVE;
    default: return platform::ANRUS_PRIORITY_AUDIO_ACTIVE_NODUCK;
    }
}

std::uintptr_t TopWindowHandle() {
    if (!wxTheApp) return 0;
    return reinterpret_cast<std::uintptr_t>(wxTheApp->GetTopWindow());
}

}  // namespace

AudioDuckingHelper* AudioDuckingHelper::GetInstance() {
    // Allocated and not deleted here, so static destruction at exit cannot take it from a thread
    // still in Apply.
    static AudioDuckingHelper* instance = new AudioDuckingHelper(TopWindowHandle());
    return instance;
}

void AudioDuckingHelper::Apply(std::int32_t mode) {
    try {
        std::lock_guard<std::mutex> guard(lock);
        std::uintptr_t window = mainWindow.load();
        if (window) platform::audioDucking()->setRunningUtilityState(window, kDuckingMask, StateOfMode(mode));
    } catch (const std::system_error&) {
        // The lock could not be taken: nothing is declared.
    }
}

// Looked up on each call, so the labels follow the catalog then in use.
wxArrayString GetDuckingModeLabels() {
    wxArrayString labels;
    labels.Add(Translated(wxTRANSLATE("더킹안함")));
    labels.Add(Translated(wxTRANSLATE("음성과소리출력시더킹")));
    labels.Add(Translated(wxTRANSLATE("항상더킹하기")));
    return labels;
}
