// libOndixHelper.so loaded at run time: opened by absolute path from the program folder, its
// recognition and speech exports bound by name. The screen-feature controller owns one for the life
// of the program and hands it to the speech engine; an export that is missing stays null.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "OndixHelper/OndixHelperApi.h"

class OndixHelperLibrary {
public:
    // Opens the library at `path` and binds its exports; null when it cannot be opened.
    static std::unique_ptr<OndixHelperLibrary> Load(const std::string& path = DefaultPath());
    // <program folder>/libOndixHelper.so.
    static std::string DefaultPath();

    // Binds the exports through `resolve` (export name in, address or null out), for exports that
    // come from somewhere other than a file this object opens.
    explicit OndixHelperLibrary(const std::function<void*(const char*)>& resolve);
    ~OndixHelperLibrary();
    OndixHelperLibrary(const OndixHelperLibrary&) = delete;
    OndixHelperLibrary& operator=(const OndixHelperLibrary&) = delete;

    // Clears every binding and closes the library. Nothing bound may be called afterwards.
    void Unload();

    // The two recognition functions the program uses (RecognizeVec is not bound).
    RecognizeImageFn recognizeImage = nullptr;
    GetLanguagesFn getLanguages = nullptr;

    // The twelve speech functions.
    InitTTSFn initTTS = nullptr;
    CleanUpFn cleanUp = nullptr;
    SpeakFn speak = nullptr;
    StopFn stop = nullptr;
    SetRateFn setRate = nullptr;
    SetPitchFn setPitch = nullptr;
    SetVolumeFn setVolume = nullptr;
    SetCurrentLanguageFn setCurrentLanguage = nullptr;
    GetVoicesFn getVoices = nullptr;
    GetCurrentVoiceFn getCurrentVoice = nullptr;
    SetCurrentVoiceFn setCurrentVoice = nullptr;
    SetCallbackFn setCallback = nullptr;

    // True when all twelve speech functions are bound.
    bool HasSpeech() const;

private:
    OndixHelperLibrary() = default;
    void Bind(const std::function<void*(const char*)>& resolve);

    void* module_ = nullptr;
};
