/*
 * Opens the helper library once and fills typed function pointers from its exports by name. A
 * failed load leaves every pointer null, while a missing export leaves only its own null. Helper()
 * creates the shared instance on first use, and ok() must hold before a pointer is called.
 */
#include "helper_library.h"

#include "test_support.h"

#include <dlfcn.h>

namespace {

template <class Fn>
void Bind(HelperLibrary& lib, Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(lib.module, name));
    // Only the first missing name is kept; later exports are still bound.
    if (!fn && lib.error.empty()) lib.error = std::string("missing export ") + name;
}

}  // namespace

HelperLibrary::HelperLibrary() {
    const std::string path = testsupport::binDir() + "/" + kOndixHelperLibraryName;
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        // Reading dlerror() clears it, so its result is kept.
        const char* why = dlerror();
        error = why ? why : "dlopen failed";
        return;
    }
    namespace E = OndixHelperExport;
    Bind(*this, RecognizeImage, E::RecognizeImage);
    Bind(*this, RecognizeVec, E::RecognizeVec);
    Bind(*this, GetLanguages, E::GetLanguages);
    Bind(*this, InitTTS, E::InitTTS);
    Bind(*this, CleanUp, E::CleanUp);
    Bind(*this, Speak, E::Speak);
    Bind(*this, Stop, E::Stop);
    Bind(*this, SetRate, E::SetRate);
    Bind(*this, SetPitch, E::SetPitch);
    Bind(*this, SetVolume, E::SetVolume);
    Bind(*this, SetCurrentLanguage, E::SetCurrentLanguage);
    Bind(*this, GetVoices, E::GetVoices);
    Bind(*this, GetCurrentVoice, E::GetCurrentVoice);
    Bind(*this, SetCurrentVoice, E::SetCurrentVoice);
    Bind(*this, SetCallback, E::SetCallback);
}

HelperLibrary::~HelperLibrary() {
    if (module) dlclose(module);
}

HelperLibrary& Helper() {
    static HelperLibrary library;
    return library;
}
