// The speech engine: cleans a text, cuts it into markup chunks with a mark before every word, hands
// the chunks one at a time to OndixHelper's synthesiser from a send pump (every 16 ms while chunks
// wait, asleep without; woken at once when text is queued), plays the audio through PortAudio and reports the word being heard, the end of
// the queued audio and a stop.
//
// Threads: Speak, Stop and the settings may be called from any thread. The send pump runs on the
// engine's timer queue, synthesis and OnSpeechAudio with it. PlaySpeechAudio runs on PortAudio's
// thread and calls the range callback there; end callbacks (of played audio and of chunks that gave
// no sound) run on the engine's own notifier thread; the stop callback on the thread that called Stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <cpprest/json.h>

#include "platform/core/sync.h"
#include "platform/core/timer_queue.h"
#include "reader/speech/SpeechAudioOutput.h"
#include "reader/speech/SpeechAudioQueue.h"
#include "reader/speech/SpeechCallbacks.h"
#include "reader/speech/SpeechEndNotifier.h"

class OndixHelperLibrary;
struct SpeechContext;

class OndixSpeech {
public:
    // Binds the speech functions of `library` (owned by the caller, kept loaded until this engine is
    // closed), registers the audio callback and creates the timer queue. Throws the int 1 when the
    // library is missing or incomplete; nothing is left behind then. The audio output is opened with
    // the first audio (on the default device, or the one set); without one the audio is dropped as
    // it comes (its end callbacks still come) and a later audio tries again, so that a device that
    // comes later is used.
    explicit OndixSpeech(OndixHelperLibrary* library);
    ~OndixSpeech();  // closes the engine when Close was not called
    OndixSpeech(const OndixSpeech&) = delete;
    OndixSpeech& operator=(const OndixSpeech&) = delete;

    // Makes the three callbacks the current ones (empty ones too) and queues the text; what is queued
    // or playing goes on. Control characters are spoken as blanks; offsets stay those of `text`.
    void Speak(std::wstring text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
               SpeechStopCallback onStop);
    // Silences and empties everything; unless silent, calls the current stop callback once and drops it.
    void Stop(bool silent);

    void SetCurrentLanguage(std::wstring tag);
    web::json::value GetVoices();  // null without a library handle
    std::wstring GetCurrentVoice();  // the current voice's "id"; empty without a library handle
    void SetCurrentVoice(std::wstring voiceId);  // stops speech (not silently) first
    // rate, pitch, volume := value (0-100), handed to the library when there is a handle.
    void SetRate(int32_t value);
    void SetPitch(int32_t value);
    void SetVolume(int32_t value);

    // Called once, on the thread that synthesised, when audio found no output to play on; again only
    // after an output was had in between.
    void SetNoSoundCallback(std::function<void()> callback);
    // True from an audio that found no output until an output opens.
    bool SoundMissing() const { return soundMissing_; }

    // The chosen output device, else the default device's name; empty when there is none.
    std::wstring GetOutputDevice();
    // Selects the first output device with exactly this name and reopens the stream on it (stopping
    // speech, not silently). A name that no output device has changes nothing. Before the output
    // is open the name is kept for it.
    void SetOutputDevice(std::wstring name);

    // Creates the send pump on the engine's timer queue, asleep until text waits. Once.
    void StartSendTimer();

    // Teardown before destruction: stops the send pump (waiting for a synthesis in progress), closes
    // the stream and ends PortAudio, drops the callbacks and frees the library handle. Afterwards
    // nothing calls into the library for this engine. Not to be called from a speech callback.
    void Close();

    // The send pump's tick (timer procedure; `engine` is the OndixSpeech).
    static void SendSpeechChunk(void* engine);
    // The registered audio callback: the synthesiser's result for one chunk.
    void OnSpeechAudio(uint64_t byteCount, const void* audio, int64_t user, web::json::value marks);
    // The stream's render function (PortAudio's thread): false when the queue has run out.
    static bool PlaySpeechAudio(void* engine, int16_t* out, unsigned long frames);

    // Settings the controller reads and writes.
    int32_t rate = 0;
    int32_t pitch = 0;
    int32_t volume = 0;
    // /Reader/readingMode: 1 pointer, 2 caret and typing, 4 keyboard focus. Read by the hook, WinEvent
    // and automation threads while the settings write it.
    std::atomic<int32_t> readingMode{0};
    std::atomic<bool> logonDesktop{false};
    std::atomic<bool> streamStartFailed{false};

    // The library handle; null when the synthesiser could not be made (the engine is then silent).
    SpeechContext* handle = nullptr;
    OndixHelperLibrary* module = nullptr;

    platform::TimerQueueHandle timerQueue = 0;
    platform::TimerHandle sendTimer = 0;

private:
    struct TextChunk {
        std::wstring ssml;
        uint64_t generation = 0;
        bool sent = false;
    };

    void StartStream(uint64_t generation, bool streamRanOut);
    // Opens the output when it is not open, at most every few seconds while the sound
    // configuration stays as it was. streamMutex_ held.
    bool OpenOutput();
    // The queued audio goes unheard; its end callback comes.
    void DropAudioWithoutOutput();
    // Brings the send pump's next tick to `dueMs` from now (nothing before StartSendTimer or once
    // closing).
    void WakeSendPump(uint32_t dueMs);
    void FailConstruction();

    // Guards the queues, the chunks' state and the three callback slots.
    platform::CriticalSection speechLock_;
    std::deque<TextChunk> textQueue_;
    SpeechAudioQueue audioQueue;
    std::shared_ptr<const SpeechEndCallback> onEnd_;
    std::shared_ptr<const SpeechRangeCallback> onRange_;
    std::shared_ptr<const SpeechStopCallback> onStop_;

    // Set when the stream callback found the queue empty and completed the stream; cleared by each
    // start. Only then does new audio need the stream to be started again.
    std::atomic<bool> streamRanOut_{false};

    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> closing_{false};
    bool closed_ = false;

    // Serialises every call on the output stream and guards the device name; never taken while
    // speechLock_ is held.
    std::mutex streamMutex_;
    SpeechAudioOutput output_;
    std::wstring outputDevice;
    bool outputTried_ = false;
    std::string outputTriedState_;
    std::chrono::steady_clock::time_point outputTriedAt_;
    std::atomic<bool> soundMissing_{false};  // written under streamMutex_
    std::function<void()> onNoSound_;

    // Calls with one library handle must not overlap.
    std::mutex libraryMutex_;

    std::shared_ptr<platform::TimerQueues> timers_;
    // The send pump's queue and timer for wakes from any thread; the timer is 0 until the pump
    // starts and again from Close.
    std::atomic<platform::TimerQueueHandle> pumpQueue_{0};
    std::atomic<platform::TimerHandle> pumpTimer_{0};
    std::unique_ptr<SpeechEndNotifier> endNotifier_;
};
