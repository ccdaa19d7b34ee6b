/*
 * Tests whether PortAudio can open a mono, 16-bit, 16000 Hz stream on the default output device.
 * The stream is closed without being started, so nothing is played and Silence is not called.
 */
#include <portaudio.h>

#include "OndixHelper/check/CheckJobs.h"
#include "OndixHelper/check/CheckProgram.h"

namespace ondixcheck {

namespace {

int Silence(const void*, void*, unsigned long, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void*) {
    return paComplete;
}

}  // namespace

int TryAudioOutput() {
    if (Pa_Initialize() != paNoError) return kCheckFailedCleanly;
    // Kept both when there is no default device and when the stream does not open.
    int outcome = kCheckNoAudioDevice;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    if (device != paNoDevice) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        PaStreamParameters parameters{};
        parameters.device = device;
        parameters.channelCount = 1;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = info != nullptr ? info->defaultLowOutputLatency : 0;
        PaStream* stream = nullptr;
        if (Pa_OpenStream(&stream, nullptr, &parameters, 16000, paFramesPerBufferUnspecified, paNoFlag, Silence,
                          nullptr) == paNoError) {
            Pa_CloseStream(stream);
            outcome = kCheckPassed;
        }
    }
    // Pairs with the successful Pa_Initialize; a failed one has returned already.
    Pa_Terminate();
    return outcome;
}

}  // namespace ondixcheck
