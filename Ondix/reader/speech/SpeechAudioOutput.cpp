/*
 * Drives one PortAudio stream through the function table and has the owner's render function fill
 * it. Initialize must succeed before a stream can be opened, and a stream must be open before
 * Start; calls made too early fail or do nothing without reaching PortAudio. PortAudio's thread
 * comes in through RenderCallback, which finds the owner through binding_. Terminate takes things
 * down in reverse, the stream before the library.
 */
#include "reader/speech/SpeechAudioOutput.h"

#include <portaudio.h>

#include "platform/core/utf8.h"

#include "reader/speech/AudioOutputGate.h"
#include "reader/speech/PortAudioLibrary.h"
#include "reader/speech/SpeechAudioQueue.h"

namespace {

// One flag per thread: OnAudioThread answers for the calling thread alone and needs no lock.
thread_local bool tlsOnAudioThread = false;

int RenderCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* userData) {
    const auto* binding = static_cast<const SpeechAudioOutput::Binding*>(userData);
    tlsOnAudioThread = true;
    const bool more = binding->render(binding->user, static_cast<int16_t*>(output), frames);
    tlsOnAudioThread = false;
    // paComplete still lets the buffers already filled play out, this one included. The stream
    // then counts as not stopped until Stop or Abort, one of which must come before the next
    // Start.
    return more ? paContinue : paComplete;
}

std::wstring DecodeUtf8(const char* text) { return platform::fromUtf8(text); }

const PortAudioLibrary* Usable(const PortAudioLibrary* library) {
    return library != nullptr && library->Complete() ? library : nullptr;
}

}  // namespace

// pa_ stays null here, so that constructing the object loads nothing; Initialize fetches the
// library.
SpeechAudioOutput::SpeechAudioOutput(Render render, void* user) : binding_{render, user}, sharedLibrary_(true) {}

SpeechAudioOutput::SpeechAudioOutput(Render render, void* user, const PortAudioLibrary* library)
    : binding_{render, user}, pa_(Usable(library)) {}

SpeechAudioOutput::~SpeechAudioOutput() { Terminate(); }

bool SpeechAudioOutput::OnAudioThread() { return tlsOnAudioThread; }

bool SpeechAudioOutput::Initialize() {
    if (initialized_) return true;
    if (sharedLibrary_) {
        // Asked before the library is loaded, and again at each attempt, since a refusal leaves
        // initialized_ false.
        if (!AudioOutputGate::Shared().SafeToStart()) return false;
        pa_ = PortAudioLibrary::Shared();
    }
    if (pa_ == nullptr) return false;
    initialized_ = pa_->initialize() == paNoError;
    return initialized_;
}

void SpeechAudioOutput::Terminate() {
    Close();
    if (initialized_) {
        // PortAudio counts initialisations, so each successful one is paired with one terminate;
        // with the flag cleared, a second call (the destructor's after an explicit one) skips
        // this.
        pa_->terminate();
        initialized_ = false;
    }
}

bool SpeechAudioOutput::OpenDefault() {
    if (!initialized_) return false;
    return OpenOn(pa_->getDefaultOutputDevice());
}

bool SpeechAudioOutput::Open(int deviceIndex) {
    if (!initialized_) return false;
    return OpenOn(deviceIndex);
}

bool SpeechAudioOutput::OpenOn(int deviceIndex) {
    // Closed before the index is checked: after a failed open there is no stream, not the previous
    // one.
    Close();
    if (deviceIndex == paNoDevice || deviceIndex < 0) return false;
    const PaDeviceInfo* info = pa_->getDeviceInfo(deviceIndex);
    PaStreamParameters parameters{};
    parameters.device = deviceIndex;
    parameters.channelCount = 1;
    parameters.sampleFormat = paInt16;
    parameters.suggestedLatency = info != nullptr ? info->defaultLowOutputLatency : 0;
    parameters.hostApiSpecificStreamInfo = nullptr;
    PaStream* stream = nullptr;
    // The null input parameters make the stream output only. PortAudio keeps the address of
    // binding_ while the stream lives, so this object must not move or go away before Close.
    const PaError error = pa_->openStream(&stream, nullptr, &parameters, kSpeechSampleRate,
                                          paFramesPerBufferUnspecified, paNoFlag, RenderCallback, &binding_);
    if (error != paNoError) return false;
    stream_ = stream;
    return true;
}

void SpeechAudioOutput::Close() {
    if (stream_ == nullptr) return;
    // Closing a running stream aborts it and waits for its callback to return.
    pa_->closeStream(static_cast<PaStream*>(stream_));
    stream_ = nullptr;
}

int SpeechAudioOutput::IsStopped() {
    // A negative PortAudio error code, so a missing stream cannot be mistaken for the answers 0 or
    // 1.
    if (stream_ == nullptr) return paBadStreamPtr;
    return pa_->isStreamStopped(static_cast<PaStream*>(stream_));
}

int SpeechAudioOutput::IsActive() {
    if (stream_ == nullptr) return paBadStreamPtr;
    return pa_->isStreamActive(static_cast<PaStream*>(stream_));
}

bool SpeechAudioOutput::Start() {
    if (stream_ == nullptr) return false;
    return pa_->startStream(static_cast<PaStream*>(stream_)) == paNoError;
}

void SpeechAudioOutput::Stop() {
    if (stream_ != nullptr) pa_->stopStream(static_cast<PaStream*>(stream_));
}

void SpeechAudioOutput::Abort() {
    if (stream_ != nullptr) pa_->abortStream(static_cast<PaStream*>(stream_));
}

std::wstring SpeechAudioOutput::DefaultDeviceName() {
    if (!initialized_) return std::wstring();
    const PaDeviceIndex index = pa_->getDefaultOutputDevice();
    if (index == paNoDevice) return std::wstring();
    const PaDeviceInfo* info = pa_->getDeviceInfo(index);
    if (info == nullptr || info->name == nullptr) return std::wstring();
    return DecodeUtf8(info->name);
}

int SpeechAudioOutput::FindOutputDevice(const std::wstring& name) {
    if (!initialized_) return -1;
    const PaDeviceIndex count = pa_->getDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = pa_->getDeviceInfo(i);
        if (info == nullptr || info->name == nullptr) continue;
        // The channel test passes over an input-only device that bears the same name.
        if (info->maxOutputChannels > 0 && DecodeUtf8(info->name) == name) return i;
    }
    return -1;
}

std::vector<SpeechAudioOutput::DeviceInfo> SpeechAudioOutput::ListDevices() {
    std::vector<DeviceInfo> devices;
    const PortAudioLibrary* pa = PortAudioLibrary::Shared();
    // Initialisation is counted: with an engine running this only adds a reference.
    if (pa == nullptr || !AudioOutputGate::Shared().SafeToStart() || pa->initialize() != paNoError) return devices;
    const PaDeviceIndex count = pa->getDeviceCount();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* info = pa->getDeviceInfo(i);
        if (info == nullptr) continue;
        // The name is copied, as PortAudio's device records may be gone after terminate. A device
        // without a name is listed with an empty one, which keeps its place in the order.
        devices.push_back({info->name ? DecodeUtf8(info->name) : std::wstring(), info->maxOutputChannels});
    }
    pa->terminate();
    return devices;
}
