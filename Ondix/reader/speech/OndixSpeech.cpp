#include "reader/speech/OndixSpeech.h"

#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/core/work_timer.h"
#include "reader/speech/AudioOutputGate.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/SpeechMarkup.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr uint32_t kSendPeriodMs = 16;
// Without an output, speech tries again for one at most this often while the sound configuration
// stays as it was (a changed one is tried at once).
constexpr std::chrono::seconds kOutputRetry{2};

template <class Fn>
std::shared_ptr<const Fn> Share(Fn callback) {
    if (!callback) return nullptr;
    return std::make_shared<const Fn>(std::move(callback));
}

}  // namespace

OndixSpeech::OndixSpeech(OndixHelperLibrary* library) : output_(&OndixSpeech::PlaySpeechAudio, this) {
    module = library;
    // Every speech function must be there before a synthesiser is made.
    if (module == nullptr || !module->HasSpeech()) throw 1;

    handle = module->initTTS();
    module->setCallback(handle, [this](uint64_t byteCount, const void* audio, int64_t user,
                                       web::json::value marks) {
        OnSpeechAudio(byteCount, audio, user, std::move(marks));
    });

    timers_ = platform::timerQueues();
    timerQueue = timers_->createQueue();
    if (timerQueue == 0) {
        FailConstruction();
        throw 1;
    }
    // The output is opened with the first audio, off the start: PortAudio is first tried in a
    // process of its own, and a machine without sound keeps every other feature.
    try {
        endNotifier_ = std::make_unique<SpeechEndNotifier>();
    } catch (const std::system_error&) {
        FailConstruction();
        throw 1;
    }
    readingMode = GetReaderReadingMode();
}

void OndixSpeech::FailConstruction() {
    output_.Terminate();
    if (timerQueue != 0) timers_->deleteQueue(timerQueue, true);
    timerQueue = 0;
    // The library keeps the registered callback with the handle: freeing the handle makes sure it
    // never fires for this half-built engine.
    if (handle != nullptr) module->cleanUp(handle);
    handle = nullptr;
}

OndixSpeech::~OndixSpeech() {
    if (!closed_) Close();
}

void OndixSpeech::Speak(std::wstring text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
                        SpeechStopCallback onStop) {
    if (handle == nullptr) return;
    const std::vector<std::wstring> chunks = BuildSpeechMarkup(ReplaceControlCharacters(std::move(text)), L" ");
    auto end = Share(std::move(onEnd));
    auto range = Share(std::move(onRange));
    auto stop = Share(std::move(onStop));
    bool queued = false;
    {
        platform::CriticalSectionLock lock(speechLock_);
        onEnd_.swap(end);
        onRange_.swap(range);
        onStop_.swap(stop);
        const uint64_t generation = generation_.load();
        for (const std::wstring& chunk : chunks) {
            // A chunk without markup (a text of one blank, or blanks after a full chunk) has nothing
            // to synthesise; queued, it would never be answered and would hold up all later speech.
            if (chunk.empty()) continue;
            textQueue_.push_back(TextChunk{chunk, generation, false});
            queued = true;
        }
    }
    // The callbacks replaced are released here, outside the lock.
    if (queued) WakeSendPump(0);
}

void OndixSpeech::WakeSendPump(uint32_t dueMs) {
    // The pump's next tick comes now instead of at the end of its period: new text is sent at once
    // (ticks still never overlap, so the queue's order holds).
    const platform::TimerHandle timer = pumpTimer_.load();
    if (timer == 0 || closing_) return;
    timers_->changeTimer(pumpQueue_.load(), timer, dueMs, kSendPeriodMs);
}

void OndixSpeech::Stop(bool silent) {
    if (handle == nullptr) return;
    ++generation_;
    // On PortAudio's own thread (a range callback) the stream must not be touched: emptying the
    // queue below lets the stream run out by itself.
    if (!SpeechAudioOutput::OnAudioThread()) {
        std::lock_guard<std::mutex> lock(streamMutex_);
        if (output_.IsStopped() == 0) output_.Abort();
    }
    if (closing_) return;
    std::shared_ptr<const SpeechStopCallback> stop;
    {
        platform::CriticalSectionLock lock(speechLock_);
        textQueue_.clear();
        audioQueue.Clear();
        if (!silent) stop.swap(onStop_);
    }
    if (stop && *stop) (*stop)();
}

void OndixSpeech::SetCurrentLanguage(std::wstring tag) {
    std::lock_guard<std::mutex> lock(libraryMutex_);
    if (module != nullptr && module->setCurrentLanguage != nullptr) module->setCurrentLanguage(handle, std::move(tag));
}

web::json::value OndixSpeech::GetVoices() {
    if (handle == nullptr) return web::json::value::null();
    std::lock_guard<std::mutex> lock(libraryMutex_);
    return module->getVoices(handle);
}

std::wstring OndixSpeech::GetCurrentVoice() {
    if (handle == nullptr) return std::wstring();
    std::lock_guard<std::mutex> lock(libraryMutex_);
    return module->getCurrentVoice(handle);
}

void OndixSpeech::SetCurrentVoice(std::wstring voiceId) {
    Stop(false);
    if (handle == nullptr) return;
    std::lock_guard<std::mutex> lock(libraryMutex_);
    module->setCurrentVoice(handle, std::move(voiceId));
}

void OndixSpeech::SetRate(int32_t value) {
    rate = value;
    if (handle == nullptr) return;
    std::lock_guard<std::mutex> lock(libraryMutex_);
    module->setRate(handle, value);
}

void OndixSpeech::SetPitch(int32_t value) {
    pitch = value;
    if (handle == nullptr) return;
    std::lock_guard<std::mutex> lock(libraryMutex_);
    module->setPitch(handle, value);
}

void OndixSpeech::SetVolume(int32_t value) {
    volume = value;
    if (handle == nullptr) return;
    std::lock_guard<std::mutex> lock(libraryMutex_);
    module->setVolume(handle, value);
}

std::wstring OndixSpeech::GetOutputDevice() {
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (!outputDevice.empty()) return outputDevice;
    OpenOutput();
    return output_.DefaultDeviceName();
}

void OndixSpeech::SetOutputDevice(std::wstring name) {
    if (closing_) return;
    int device;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        if (!output_.IsOpen()) {
            // Opened on this device (when there is one of that name) with the first audio.
            outputDevice = name;
            return;
        }
        device = output_.FindOutputDevice(name);
        if (device < 0) return;
        outputDevice = name;
    }
    Stop(false);
    std::lock_guard<std::mutex> lock(streamMutex_);
    if (closing_) return;
    // When the device cannot be opened the stream stays closed: speech is silent until a device is
    // set again.
    output_.Open(device);
}

void OndixSpeech::StartSendTimer() {
    if (sendTimer != 0 || timerQueue == 0 || closing_) return;
    // The pump sleeps while no chunk waits to be sent, and Speak wakes it.
    auto chunkWaiting = [this] {
        // Busy (the stream is filling): the pump looks again at its next tick.
        if (!speechLock_.tryEnter()) return true;
        const bool waiting = !textQueue_.empty() && !textQueue_.front().sent &&
                             textQueue_.front().generation == generation_.load();
        speechLock_.leave();
        return waiting;
    };
    pumpQueue_ = timerQueue;
    sendTimer = platform::startWorkTimer(timers_, timerQueue, pumpTimer_, [this] { SendSpeechChunk(this); },
                                         chunkWaiting, kSendPeriodMs,
                                         platform::WT_EXECUTELONGFUNCTION | platform::WT_TRANSFER_IMPERSONATION);
}

void OndixSpeech::Close() {
    if (closed_) return;
    closed_ = true;
    closing_ = true;
    // The send pump goes first: a synthesis in progress may still reach the stream when its audio
    // arrives, so the stream is closed only once no tick can run any more.
    pumpTimer_ = 0;
    if (sendTimer != 0) timers_->deleteTimer(timerQueue, sendTimer, true);
    sendTimer = 0;
    if (timerQueue != 0) timers_->deleteQueue(timerQueue, true);
    timerQueue = 0;
    {
        std::lock_guard<std::mutex> lock(streamMutex_);
        output_.Terminate();
    }
    if (endNotifier_) endNotifier_->Shutdown();

    std::shared_ptr<const SpeechEndCallback> end;
    std::shared_ptr<const SpeechRangeCallback> range;
    std::shared_ptr<const SpeechStopCallback> stop;
    {
        platform::CriticalSectionLock lock(speechLock_);
        end.swap(onEnd_);
        range.swap(onRange_);
        stop.swap(onStop_);
        textQueue_.clear();
        audioQueue.Clear();
    }
    if (handle != nullptr) {
        std::lock_guard<std::mutex> libraryLock(libraryMutex_);
        platform::CriticalSectionLock lock(speechLock_);
        try {
            module->cleanUp(handle);
        } catch (...) {
            // A failing clean-up of the synthesiser is not the program's to report.
        }
        handle = nullptr;
    }
}

void OndixSpeech::SendSpeechChunk(void* engine) {
    auto* self = static_cast<OndixSpeech*>(engine);
    if (self == nullptr || self->closing_) return;
    std::wstring markup;
    uint64_t generation = 0;
    {
        if (!self->speechLock_.tryEnter()) {
            // Busy (the stream is filling): try again in a moment rather than a whole period later.
            self->WakeSendPump(1);
            return;
        }
        if (!self->textQueue_.empty()) {
            TextChunk& front = self->textQueue_.front();
            if (front.generation == self->generation_.load() && !front.sent) {
                front.sent = true;
                markup = front.ssml;
                generation = front.generation;
            }
        }
        self->speechLock_.leave();
    }
    if (markup.empty()) return;
    std::lock_guard<std::mutex> lock(self->libraryMutex_);
    if (self->closing_ || self->handle == nullptr) return;
    // Synthesises on this thread; the audio comes back through OnSpeechAudio before this returns.
    self->module->speak(self->handle, markup, static_cast<int64_t>(generation));
}

void OndixSpeech::OnSpeechAudio(uint64_t byteCount, const void* audio, int64_t user, web::json::value marks) {
    if (static_cast<uint64_t>(user) != generation_.load() || closing_) return;
    bool queued = false;
    bool streamRanOut = false;
    std::shared_ptr<const SpeechEndCallback> end;
    {
        platform::CriticalSectionLock lock(speechLock_);
        // A Stop since the check above has emptied the queues already: this audio is stale too.
        if (static_cast<uint64_t>(user) != generation_.load()) return;
        if (!textQueue_.empty() && textQueue_.front().sent) textQueue_.pop_front();
        queued = audioQueue.Append(byteCount, audio, marks);
        if (!queued) end = onEnd_;  // failed or too short: the chunk ends without sound
        streamRanOut = streamRanOut_;
    }
    if (!queued) {
        // The chunk ends without sound. Its end callback goes through the notifier like every other:
        // here the synthesis call still holds the library lock, and an end callback that changes a
        // voice setting would take it again on this thread.
        if (end) endNotifier_->Post(std::move(end));
        return;
    }
    StartStream(static_cast<uint64_t>(user), streamRanOut);
}

bool OndixSpeech::OpenOutput() {
    if (output_.IsOpen()) return true;
    const std::string state = AudioOutputGate::ConfigurationState();
    const auto now = std::chrono::steady_clock::now();
    if (outputTried_ && state == outputTriedState_ && now - outputTriedAt_ < kOutputRetry) return false;
    outputTried_ = true;
    outputTriedState_ = state;
    outputTriedAt_ = now;
    // Initialize starts PortAudio here only when that cannot end the process.
    if (!output_.Initialize()) return false;
    const int named = outputDevice.empty() ? -1 : output_.FindOutputDevice(outputDevice);
    if (named >= 0 ? output_.Open(named) : output_.OpenDefault()) return true;
    // Ended again, so that its next start lists the devices anew: one may come later.
    output_.Terminate();
    return false;
}

void OndixSpeech::SetNoSoundCallback(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(streamMutex_);
    onNoSound_ = std::move(callback);
}

void OndixSpeech::DropAudioWithoutOutput() {
    std::shared_ptr<const SpeechEndCallback> end;
    {
        platform::CriticalSectionLock lock(speechLock_);
        audioQueue.Clear();
        end = onEnd_;
    }
    // The text goes on to its end, unheard, so that whoever waits for its end is not held.
    if (end) endNotifier_->Post(std::move(end));
}

void OndixSpeech::StartStream(uint64_t generation, bool streamRanOut) {
    std::unique_lock<std::mutex> lock(streamMutex_);
    // A Stop that came after the chunk was queued has aborted the stream and is emptying the queue:
    // starting the stream now would play the stopped audio.
    if (closing_ || generation != generation_.load()) return;
    if (!OpenOutput()) {
        std::function<void()> reportNoSound;
        if (!soundMissing_) reportNoSound = onNoSound_;
        soundMissing_ = true;
        lock.unlock();
        DropAudioWithoutOutput();
        if (reportNoSound) reportNoSound();
        return;
    }
    soundMissing_ = false;
    const int stopped = output_.IsStopped();
    if (stopped == 1) {
        streamRanOut_ = false;
        streamStartFailed = !output_.Start();
    } else if (stopped == 0 && (streamRanOut || output_.IsActive() == 0)) {
        // Run out (or ended otherwise) and not yet stopped: let it finish what it holds and start it
        // again.
        output_.Stop();
        streamRanOut_ = false;
        streamStartFailed = !output_.Start();
    }
    // A stream whose callback has not yet run out reaches the new chunk by itself, even when the
    // queue was empty a moment ago: stopping and starting it then would cut a gap of silence into the
    // chunk that the callback had already begun. An error leaves the stream alone.
}

bool OndixSpeech::PlaySpeechAudio(void* engine, int16_t* out, unsigned long frames) {
    auto* self = static_cast<OndixSpeech*>(engine);
    if (self == nullptr || self->closing_) {
        std::memset(out, 0, frames * sizeof(int16_t));
        return true;
    }
    bool complete;
    std::shared_ptr<const SpeechEndCallback> end;
    {
        platform::CriticalSectionLock lock(self->speechLock_);
        const SpeechAudioQueue::FillResult result = self->audioQueue.Fill(out, frames);
        if (result.range) {
            // A local reference: the callback cannot destroy itself by replacing the slot.
            std::shared_ptr<const SpeechRangeCallback> range = self->onRange_;
            if (range && *range) (*range)(*result.range);
        }
        complete = result.complete;
        if (complete) {
            self->streamRanOut_ = true;
            end = self->onEnd_;
        }
    }
    if (complete && end) self->endNotifier_->Post(std::move(end));
    return !complete;
}
