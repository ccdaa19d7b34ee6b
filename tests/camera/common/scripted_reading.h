// Recognition and speech for the camera's reading, scripted by the test: recognition gives the
// result the test set, speech records what it was given and keeps the callbacks of the current
// text as the speech engine does (a text without callbacks replaces them with none; a stop that is
// not silent calls the current stop callback once), so that the test fires them on any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <cpprest/json.h>

#include "camera/reading/ReadingServices.h"

namespace cameratest {

class ScriptedReading : public ReadingServices {
public:
    web::json::value RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t size) override;
    void Speak(const std::wstring& text) override;
    void SpeakWithCallbacks(const std::wstring& text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
                            SpeechStopCallback onStop) override;
    void SpeakAnnouncement(const std::wstring& text, SpeechEndCallback onEnd, SpeechStopCallback onStop) override;
    void StopSpeech(bool silent) override;
    bool ProgramKeyDown() override { return programKey; }

    // The next recognitions' result (null until set).
    void SetResult(const web::json::value& result);
    // The PNGs recognised so far.
    std::vector<std::vector<std::uint8_t>> Pngs() const;
    // Texts given with callbacks (lines), without or as announcements (statuses and words), and the
    // stops (true: silent).
    std::vector<std::wstring> Lines() const;
    std::vector<std::wstring> Spoken() const;
    std::vector<bool> Stops() const;
    // Waits (bounded) until `count` lines have been given.
    bool WaitForLines(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The current callbacks, fired on the calling thread; false when there is none.
    bool FireEnd();
    bool FireRange(std::int64_t start, std::int64_t end);
    // The three callbacks of the current text, copied (they stay the engine's current ones).
    struct Callbacks {
        SpeechEndCallback end;
        SpeechRangeCallback range;
        SpeechStopCallback stop;
    };
    Callbacks Current() const;

    std::atomic<bool> programKey{false};
    // Called with each text given with callbacks and its word callback, on the thread that gives
    // it, before that returns (an audio thread that reports a word at once). Set before speech.
    std::function<void(const std::wstring& text, const SpeechRangeCallback& range)> whenGiven;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    web::json::value result_ = web::json::value::null();
    std::vector<std::vector<std::uint8_t>> pngs_;
    std::vector<std::wstring> lines_, spoken_;
    std::vector<bool> stops_;
    Callbacks current_;
};

// A recognition result of lines of blank-separated words, with boxes `lineHeight` pixels high,
// each word `charWidth` pixels a character, lines one below the other from the top left.
web::json::value ResultOfLines(const std::vector<std::wstring>& lines, int charWidth = 10, int lineHeight = 20);

}  // namespace cameratest
