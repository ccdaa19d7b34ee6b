// The speech audio output over PortAudio loaded at run time: the process's PortAudio binds every
// entry point; a library that lacks one is not used; an output without a usable PortAudio acts as
// PortAudio that cannot be started (nothing opens, nothing is called, nothing crashes).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "reader/speech/PortAudioLibrary.h"
#include "reader/speech/SpeechAudioOutput.h"

namespace {

const char* const kEntryPoints[] = {"Pa_Initialize",      "Pa_Terminate",      "Pa_GetDeviceCount",
                                    "Pa_GetDefaultOutputDevice", "Pa_GetDeviceInfo", "Pa_OpenStream",
                                    "Pa_CloseStream",     "Pa_StartStream",    "Pa_StopStream",
                                    "Pa_AbortStream",     "Pa_IsStreamStopped", "Pa_IsStreamActive"};

// Entry points that count their calls and report success with one device.
int calls = 0;
PaDeviceInfo device{};
PaError Succeed() {
    ++calls;
    return paNoError;
}
PaError SucceedOn(PaStream*) {
    ++calls;
    return paNoError;
}
PaDeviceIndex DeviceOne() {
    ++calls;
    return 1;
}
const PaDeviceInfo* DeviceInfo(PaDeviceIndex) {
    ++calls;
    return &device;
}
PaError Open(PaStream** stream, const PaStreamParameters*, const PaStreamParameters*, double, unsigned long,
             PaStreamFlags, PaStreamCallback*, void*) {
    static int token;
    *stream = &token;
    ++calls;
    return paNoError;
}

std::map<std::string, void*> CountingEntryPoints() {
    return {{"Pa_Initialize", reinterpret_cast<void*>(&Succeed)},
            {"Pa_Terminate", reinterpret_cast<void*>(&Succeed)},
            {"Pa_GetDeviceCount", reinterpret_cast<void*>(&DeviceOne)},
            {"Pa_GetDefaultOutputDevice", reinterpret_cast<void*>(&DeviceOne)},
            {"Pa_GetDeviceInfo", reinterpret_cast<void*>(&DeviceInfo)},
            {"Pa_OpenStream", reinterpret_cast<void*>(&Open)},
            {"Pa_CloseStream", reinterpret_cast<void*>(&SucceedOn)},
            {"Pa_StartStream", reinterpret_cast<void*>(&SucceedOn)},
            {"Pa_StopStream", reinterpret_cast<void*>(&SucceedOn)},
            {"Pa_AbortStream", reinterpret_cast<void*>(&SucceedOn)},
            {"Pa_IsStreamStopped", reinterpret_cast<void*>(&SucceedOn)},
            {"Pa_IsStreamActive", reinterpret_cast<void*>(&SucceedOn)}};
}

PortAudioLibrary LibraryWithout(const std::string& missing) {
    const std::map<std::string, void*> entries = CountingEntryPoints();
    return PortAudioLibrary([&](const char* name) -> void* {
        const auto found = entries.find(name);
        return found == entries.end() || found->first == missing ? nullptr : found->second;
    });
}

bool Silence(void*, int16_t* out, unsigned long frames) {
    std::memset(out, 0, frames * sizeof(int16_t));
    return true;
}

// Everything an owner may call, in the engine's order; every answer is that of PortAudio that
// cannot be started.
void ExpectUnusable(SpeechAudioOutput& output) {
    EXPECT_FALSE(output.Initialize());
    EXPECT_FALSE(output.OpenDefault());
    EXPECT_FALSE(output.Open(0));
    EXPECT_FALSE(output.IsOpen());
    EXPECT_LT(output.IsStopped(), 0);
    EXPECT_LT(output.IsActive(), 0);
    EXPECT_FALSE(output.Start());
    output.Stop();
    output.Abort();
    EXPECT_EQ(output.DefaultDeviceName(), L"");
    EXPECT_EQ(output.FindOutputDevice(L"default"), -1);
    output.Close();
    output.Terminate();
}

}  // namespace

TEST(PortAudioLibraryTest, TheProcessLibraryBindsEveryEntryPointOnce) {
    const PortAudioLibrary* library = PortAudioLibrary::Shared();
    ASSERT_NE(library, nullptr) << "libportaudio.so.2 could not be loaded";
    EXPECT_TRUE(library->Complete());
    EXPECT_EQ(PortAudioLibrary::Shared(), library);
}

TEST(PortAudioLibraryTest, ALibraryLackingAnyEntryPointIsIncompleteAndNeverCalled) {
    EXPECT_TRUE(LibraryWithout("").Complete());
    for (const char* name : kEntryPoints) {
        const PortAudioLibrary library = LibraryWithout(name);
        EXPECT_FALSE(library.Complete()) << name;
        calls = 0;
        SpeechAudioOutput output(&Silence, nullptr, &library);
        ExpectUnusable(output);
        EXPECT_EQ(calls, 0) << "without " << name;
    }
}

TEST(PortAudioLibraryTest, WithoutTheLibraryTheOutputActsAsPortAudioThatCannotStart) {
    SpeechAudioOutput output(&Silence, nullptr, nullptr);
    ExpectUnusable(output);
    ExpectUnusable(output);  // a second try changes nothing
}

TEST(PortAudioLibraryTest, TheOutputCallsTheLibraryItWasGiven) {
    const PortAudioLibrary library = LibraryWithout("");
    calls = 0;
    {
        SpeechAudioOutput output(&Silence, nullptr, &library);
        ASSERT_TRUE(output.Initialize());
        ASSERT_TRUE(output.OpenDefault());
        EXPECT_TRUE(output.IsOpen());
        EXPECT_TRUE(output.Start());
    }  // closes the stream and terminates
    // Initialize, default device, device info, open, start, close, terminate.
    EXPECT_EQ(calls, 7);
}
