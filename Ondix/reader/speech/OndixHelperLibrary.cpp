/*
 * Opens the helper library with dlopen and turns its exports into typed function pointers. Load
 * and the public constructor both go through Bind, which fills every pointer from a name lookup,
 * and Unload runs the same Bind with a lookup that finds nothing. A missing export does not make
 * Load fail, so callers test the pointers, or HasSpeech for the speech set.
 */
#include "reader/speech/OndixHelperLibrary.h"

#include <dlfcn.h>

#include "platform/core/paths.h"

namespace {

template <class Fn>
Fn Resolve(const std::function<void*(const char*)>& resolve, const char* name) {
    // The cast is unchecked: Fn must match the export's real signature. A null address stays a
    // null pointer.
    return reinterpret_cast<Fn>(resolve(name));
}

}  // namespace

std::string OndixHelperLibrary::DefaultPath() {
    return platform::paths()->programFolder() + "/" + kOndixHelperLibraryName;
}

std::unique_ptr<OndixHelperLibrary> OndixHelperLibrary::Load(const std::string& path) {
    // An absolute path: the library is never looked up along a search path.
    if (path.empty() || path[0] != '/') return nullptr;
    // RTLD_NOW makes unresolved functions fail here instead of at a first call; RTLD_LOCAL keeps
    // the library's symbols from resolving those of libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    std::unique_ptr<OndixHelperLibrary> library(new OndixHelperLibrary());
    // Set before Bind, so the destructor closes the module if binding throws.
    library->module_ = module;
    library->Bind([module](const char* name) { return dlsym(module, name); });
    return library;
}

// module_ stays null here, so Unload only clears the pointers.
OndixHelperLibrary::OndixHelperLibrary(const std::function<void*(const char*)>& resolve) { Bind(resolve); }

OndixHelperLibrary::~OndixHelperLibrary() { Unload(); }

void OndixHelperLibrary::Bind(const std::function<void*(const char*)>& resolve) {
    namespace e = OndixHelperExport;
    recognizeImage = Resolve<RecognizeImageFn>(resolve, e::RecognizeImage);
    getLanguages = Resolve<GetLanguagesFn>(resolve, e::GetLanguages);
    initTTS = Resolve<InitTTSFn>(resolve, e::InitTTS);
    cleanUp = Resolve<CleanUpFn>(resolve, e::CleanUp);
    speak = Resolve<SpeakFn>(resolve, e::Speak);
    stop = Resolve<StopFn>(resolve, e::Stop);
    setRate = Resolve<SetRateFn>(resolve, e::SetRate);
    setPitch = Resolve<SetPitchFn>(resolve, e::SetPitch);
    setVolume = Resolve<SetVolumeFn>(resolve, e::SetVolume);
    setCurrentLanguage = Resolve<SetCurrentLanguageFn>(resolve, e::SetCurrentLanguage);
    getVoices = Resolve<GetVoicesFn>(resolve, e::GetVoices);
    getCurrentVoice = Resolve<GetCurrentVoiceFn>(resolve, e::GetCurrentVoice);
    setCurrentVoice = Resolve<SetCurrentVoiceFn>(resolve, e::SetCurrentVoice);
    setCallback = Resolve<SetCallbackFn>(resolve, e::SetCallback);
}

void OndixHelperLibrary::Unload() {
    Bind([](const char*) -> void* { return nullptr; });
    if (module_ != nullptr) {
        dlclose(module_);
        // Lets the destructor run after an explicit Unload without closing twice.
        module_ = nullptr;
    }
}

bool OndixHelperLibrary::HasSpeech() const {
    return initTTS && cleanUp && speak && stop && setRate && setPitch && setVolume && setCurrentLanguage &&
           getVoices && getCurrentVoice && setCurrentVoice && setCallback;
}
