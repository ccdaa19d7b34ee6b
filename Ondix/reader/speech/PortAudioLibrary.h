// PortAudio loaded at run time, at the first use: the program does not link it, so that neither it
// nor the sound libraries it pulls in (ALSA, JACK) are mapped while the program starts. Holds the
// entry points the speech audio output calls; their types are those of PortAudio's header.
#pragma once

#include <portaudio.h>

#include <functional>

class PortAudioLibrary {
public:
    // The process's PortAudio: libportaudio.so.2, opened on the first call and kept open to the end of
    // the process. Null when it cannot be opened or lacks one of the entry points.
    static const PortAudioLibrary* Shared();

    // Binds the entry points through `resolve` (name in, address or null out).
    explicit PortAudioLibrary(const std::function<void*(const char*)>& resolve);

    // True when every entry point is bound.
    bool Complete() const;

    decltype(&Pa_Initialize) initialize = nullptr;
    decltype(&Pa_Terminate) terminate = nullptr;
    decltype(&Pa_GetDeviceCount) getDeviceCount = nullptr;
    decltype(&Pa_GetDefaultOutputDevice) getDefaultOutputDevice = nullptr;
    decltype(&Pa_GetDeviceInfo) getDeviceInfo = nullptr;
    decltype(&Pa_OpenStream) openStream = nullptr;
    decltype(&Pa_CloseStream) closeStream = nullptr;
    decltype(&Pa_StartStream) startStream = nullptr;
    decltype(&Pa_StopStream) stopStream = nullptr;
    decltype(&Pa_AbortStream) abortStream = nullptr;
    decltype(&Pa_IsStreamStopped) isStreamStopped = nullptr;
    decltype(&Pa_IsStreamActive) isStreamActive = nullptr;
};
