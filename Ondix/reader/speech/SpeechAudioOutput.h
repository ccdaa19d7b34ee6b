// The speech engine's audio output: one PortAudio output stream of 16 kHz, one channel, signed 16-bit
// samples, filled by a render function on PortAudio's callback thread. PortAudio is loaded at the
// first Initialize; without it the output acts as PortAudio that cannot be started. Keeps PortAudio's
// header out of everything else. Not thread-safe: the owner serialises the calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PortAudioLibrary;

class SpeechAudioOutput {
public:
    // Fills `frames` samples; returns false when nothing more is to be played (the stream completes).
    using Render = bool (*)(void* user, int16_t* out, unsigned long frames);

    // On the process's PortAudio (PortAudioLibrary::Shared).
    SpeechAudioOutput(Render render, void* user);
    // On this PortAudio; null or incomplete acts as a library that cannot be loaded.
    SpeechAudioOutput(Render render, void* user, const PortAudioLibrary* library);
    ~SpeechAudioOutput();  // closes the stream and terminates PortAudio when still open
    SpeechAudioOutput(const SpeechAudioOutput&) = delete;
    SpeechAudioOutput& operator=(const SpeechAudioOutput&) = delete;

    // PortAudio's start (loading it first); false when it failed, PortAudio cannot be loaded, or (the
    // process's PortAudio) starting it would end the process (AudioOutputGate).
    bool Initialize();
    // Closes the stream (waiting for a running callback) and ends PortAudio.
    void Terminate();

    // Opens the stream, not started, on the default output device or on one device (an index of
    // FindOutputDevice); a stream that is open is closed first. False when it cannot be opened.
    bool OpenDefault();
    bool Open(int deviceIndex);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    // 1 stopped, 0 active or completed but not stopped, negative on error (or without a stream).
    int IsStopped();
    // 1 while the callback runs or the audio it gave still plays, 0 when not, negative on error.
    int IsActive();
    bool Start();  // false when the start failed
    void Stop();   // lets the buffered audio finish
    void Abort();  // drops the buffered audio at once

    // The name of the default output device; empty when there is none.
    std::wstring DefaultDeviceName();
    // The first device with at least one output channel and exactly this name; -1 when none.
    int FindOutputDevice(const std::wstring& name);

    // Every device PortAudio knows, in its order: name (decoded from UTF-8) and output channels.
    // Starts the process's PortAudio for the call; empty when it cannot be loaded or started.
    struct DeviceInfo {
        std::wstring name;
        int outputChannels = 0;
    };
    static std::vector<DeviceInfo> ListDevices();

    // True on PortAudio's callback thread while the render function runs.
    static bool OnAudioThread();

    // What PortAudio's callback is given.
    struct Binding {
        Render render;
        void* user;
    };

private:
    bool OpenOn(int deviceIndex);

    Binding binding_;
    bool sharedLibrary_ = false;
    const PortAudioLibrary* pa_ = nullptr;  // the process's once Initialize has loaded it
    void* stream_ = nullptr;
    bool initialized_ = false;
};
