// Loads the built libOndixHelper.so by absolute path and binds its exports by name, as the
// program does.
#pragma once

#include "OndixHelper/OndixHelperApi.h"  // defines the macro U (cpprest): include gtest first

#include <string>

struct HelperLibrary {
    HelperLibrary();
    ~HelperLibrary();
    HelperLibrary(const HelperLibrary&) = delete;
    HelperLibrary& operator=(const HelperLibrary&) = delete;

    void* module = nullptr;
    std::string error;  // why loading or binding failed
    bool ok() const { return error.empty(); }

    RecognizeImageFn RecognizeImage = nullptr;
    RecognizeVecFn RecognizeVec = nullptr;
    GetLanguagesFn GetLanguages = nullptr;
    InitTTSFn InitTTS = nullptr;
    CleanUpFn CleanUp = nullptr;
    SpeakFn Speak = nullptr;
    StopFn Stop = nullptr;
    SetRateFn SetRate = nullptr;
    SetPitchFn SetPitch = nullptr;
    SetVolumeFn SetVolume = nullptr;
    SetCurrentLanguageFn SetCurrentLanguage = nullptr;
    GetVoicesFn GetVoices = nullptr;
    GetCurrentVoiceFn GetCurrentVoice = nullptr;
    SetCurrentVoiceFn SetCurrentVoice = nullptr;
    SetCallbackFn SetCallback = nullptr;
};

// The one loaded library of the test process.
HelperLibrary& Helper();
