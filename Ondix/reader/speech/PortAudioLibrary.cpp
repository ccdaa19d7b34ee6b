/*
 * Turns the PortAudio shared object into a table of function pointers. Shared runs Open once; Open
 * loads the object and gives the constructor a dlsym lookup, with which it binds each entry by its
 * C name. A name that is not found leaves a null pointer, which Complete detects, so callers check
 * one result instead of twelve pointers.
 */
#include "reader/speech/PortAudioLibrary.h"

#include <dlfcn.h>

namespace {

constexpr const char* kLibraryFile = "libportaudio.so.2";

template <class Fn>
void Bind(Fn& entry, const std::function<void*(const char*)>& resolve, const char* name) {
    entry = reinterpret_cast<Fn>(resolve(name));
}

const PortAudioLibrary* Open() {
    void* module = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    // Never freed: streams and PortAudio's own threads may use the library until the process ends.
    const auto* library = new PortAudioLibrary([module](const char* name) { return dlsym(module, name); });
    if (library->Complete()) return library;
    // The table goes first, as its pointers lead into the module that dlclose may unmap.
    delete library;
    dlclose(module);
    return nullptr;
}

}  // namespace

const PortAudioLibrary* PortAudioLibrary::Shared() {
    // Initialised once even when threads race here. A null from a failed load is kept as well, so
    // later calls do not try again.
    static const PortAudioLibrary* const library = Open();
    return library;
}

PortAudioLibrary::PortAudioLibrary(const std::function<void*(const char*)>& resolve) {
    Bind(initialize, resolve, "Pa_Initialize");
    Bind(terminate, resolve, "Pa_Terminate");
    Bind(getDeviceCount, resolve, "Pa_GetDeviceCount");
    Bind(getDefaultOutputDevice, resolve, "Pa_GetDefaultOutputDevice");
    Bind(getDeviceInfo, resolve, "Pa_GetDeviceInfo");
    Bind(openStream, resolve, "Pa_OpenStream");
    Bind(closeStream, resolve, "Pa_CloseStream");
    Bind(startStream, resolve, "Pa_StartStream");
    Bind(stopStream, resolve, "Pa_StopStream");
    Bind(abortStream, resolve, "Pa_AbortStream");
    Bind(isStreamStopped, resolve, "Pa_IsStreamStopped");
    Bind(isStreamActive, resolve, "Pa_IsStreamActive");
}

bool PortAudioLibrary::Complete() const {
    return initialize && terminate && getDeviceCount && getDefaultOutputDevice && getDeviceInfo && openStream &&
           closeStream && startStream && stopStream && abortStream && isStreamStopped && isStreamActive;
}
