#include "reader/speech/SpeechAudioOutput.h"

#include <portaudio.h>

#include "platform/core/utf8.h"

#include "reader/speech/SpeechAudioQueue.h"

namespace {

thread_local bool tlsOnAudioThread = false;

int RenderCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData) {
    const auto* binding = static_cast<const SpeechAudioOutput::Binding*>(userData);
    tlsOnAudioThread = true;
    const bool more = binding->render(binding->user, static_cast<int16_t*>(output), frames);
    tlsOnAudioThread = false;
    return more ? paContinue : paComplete;
}

std::wstring DecodeUtf8(const char* text) { return platform::fromUtf8(text); }

}  // namespace

SpeechAudioOutput::SpeechAudioOutput(Render render, void* user) : binding_{render, user} {}

SpeechAudioOutput::~SpeechAudioOutput() { Terminate(); }

bool SpeechAudioOutput::OnAudioThread() { return tlsOnAudioThread; }

bool SpeechAudioOutput::Initialize() {
    if (initialized_) return true;
    initialized_ = Pa_Initialize() == paNoError;
    return initialized_;
}

void SpeechAudioOutput::Terminate() {
    Close();
    if (initialized_) {
        Pa_Terminate();
        initialized_ = false;
    }
}

bool SpeechAudioOutput::OpenDefault() {
    if (!initialized_) return false;
    return OpenOn(Pa_GetDefaultOutputDevice());
}

bool SpeechAudioOutput::Open(int deviceIndex) {
    if (!initialized_) return false;
    return OpenOn(deviceIndex);
}

bool SpeechAudioOutput::OpenOn(int deviceIndex) {
    Close();
    if (deviceIndex == paNoDevice || deviceIndex < 0) return false;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceIndex);
    PaStreamParameters parameters{};
    parameters.device = deviceIndex;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info != nullptr ? info->defaultLowOutputLatency : 0;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream* stream = nullptr;
    const PaError error = Pa_OpenStream(&stream, nullptr, &parameters, kSpeechSampleRate,
                                        paFramesPerBufferUnspecified, paNoFlag, RenderCallback, &binding_);
    if (error != paNoError) return false;
    stream_ = stream;
    return true;
}

void SpeechAudioOutput::Close() {
    if (stream_ == nullptr) return;
    // Closing a running stream aborts it and waits for its callback to return.
    Pa_CloseStream(static_cast<PaStream*>(stream_));
    stream_ = nullptr;
}

int SpeechAudioOutput::IsStopped() {
    if (stream_ == nullptr) return paBadStreamPtr;
    return Pa_IsStreamStopped(static_cast<PaStream*>(stream_));
}

int SpeechAudioOutput::IsActive() {
    if (stream_ == nullptr) return paBadStreamPtr;
    return Pa_IsStreamActive(static_cast<PaStream*>(stream_));
}

bool SpeechAudioOutput::Start() {
    if (stream_ == nullptr) return false;
    return Pa_StartStream(static_cast<PaStream*>(stream_)) == paNoError;
}

void SpeechAudioOutput::Stop() {
    if (stream_ != nullptr) Pa_StopStream(static_cast<PaStream*>(stream_));
}

void SpeechAudioOutput::Abort() {
    if (stream_ != nullptr) Pa_AbortStream(static_cast<PaStream*>(stream_));
}

std::wstring SpeechAudioOutput::DefaultDeviceName() {
    if (!initialized_) return std::wstring();
    const PaDeviceIndex index = Pa_GetDefaultOutputDevice();
    if (index == paNoDevice) return std::wstring();
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr || info->name == nullptr) return std::wstring();
    return DecodeUtf8(info->name);
}

int SpeechAudioOutput::FindOutputDevice(const std::wstring& name) {
    if (!initialized_) return -1;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr || info->name == nullptr) continue;
        if (info->maxOutputChannels > 0 && DecodeUtf8(info->name) == name) return i;
    }
    return -1;
}

std::vector<SpeechAudioOutput::DeviceInfo> SpeechAudioOutput::ListDevices() {
    std::vector<DeviceInfo> devices;
    // Initialisation is counted: with an engine running this only adds a reference.
    if (Pa_Initialize() != paNoError) return devices;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info == nullptr) continue;
        devices.push_back({info->name ? DecodeUtf8(info->name) : std::wstring(), info->maxOutputChannels});
    }
    Pa_Terminate();
    return devices;
}
