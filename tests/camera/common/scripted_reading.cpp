/*
 * Plays the recogniser and the speech engine for a test. One mutex guards the records, the result
 * and the current callbacks; callbacks are called after it is released, because they may give the
 * next text or stop speech on this same object. Each new text replaces the current callbacks as a
 * set, and the Fire methods work on whichever set is current at that moment.
 */
#include "scripted_reading.h"

#include "platform/core/utf8.h"

namespace cameratest {

web::json::value ScriptedReading::RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    pngs_.emplace_back(bytes, bytes + size);
    return result_;
}

void ScriptedReading::Speak(const std::wstring& text) {
    // Declared outside the locked block so that the replaced callbacks, and whatever they
    // captured, are destroyed after the mutex is free. Their stop callback is dropped without
    // being called.
    Callbacks old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        spoken_.push_back(text);
        old = std::move(current_);
        // A moved-from std::function has no specified state, so the set is emptied explicitly;
        // FireEnd and FireRange then return false.
        current_ = {};
    }
    changed_.notify_all();
}

void ScriptedReading::SpeakWithCallbacks(const std::wstring& text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
                                         SpeechStopCallback onStop) {
    Callbacks old;
    // Copied before onRange is moved into current_, since whenGiven needs it after the lock.
    const SpeechRangeCallback range = onRange;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
        old = std::move(current_);
        current_ = {std::move(onEnd), std::move(onRange), std::move(onStop)};
    }
    changed_.notify_all();
    // Runs outside the lock, so the hook may call the word callback or FireRange at once.
    if (whenGiven) whenGiven(text, range);
}

void ScriptedReading::SpeakAnnouncement(const std::wstring& text, SpeechEndCallback onEnd, SpeechStopCallback onStop) {
    Callbacks old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        spoken_.push_back(text);
        old = std::move(current_);
        // An announcement has no word callback, so FireRange returns false while it is current.
        current_ = {std::move(onEnd), SpeechRangeCallback(), std::move(onStop)};
    }
    changed_.notify_all();
}

void ScriptedReading::StopSpeech(bool silent) {
    SpeechStopCallback stop;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stops_.push_back(silent);
        // Taken out and cleared under the lock before it is called, so a second stop, even one
        // made from inside the callback, finds nothing to call.
        if (!silent) stop = std::move(current_.stop);
        current_ = {};  // nothing more plays
    }
    changed_.notify_all();
    if (stop) stop();
}

void ScriptedReading::SetResult(const web::json::value& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = result;
}

std::vector<std::vector<std::uint8_t>> ScriptedReading::Pngs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pngs_;
}

std::vector<std::wstring> ScriptedReading::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::wstring> ScriptedReading::Spoken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spoken_;
}

std::vector<bool> ScriptedReading::Stops() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stops_;
}

bool ScriptedReading::WaitForLines(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Lines that came before the call count too, so there is no wake-up to miss. On timeout the
    // result is whether the count has been reached by then; statuses and announcements do not add
    // to it.
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
}

ScriptedReading::Callbacks ScriptedReading::Current() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

bool ScriptedReading::FireEnd() {
    // Works on a copy, so the callback may give the next line and replace the current set while it
    // runs. The set is not cleared here: a second call fires the same end again unless the
    // callback changed it.
    const SpeechEndCallback end = Current().end;
    if (!end) return false;
    end();
    return true;
}

bool ScriptedReading::FireRange(std::int64_t start, std::int64_t end) {
    const SpeechRangeCallback range = Current().range;
    if (!range) return false;
    range(paRange{start, end});
    return true;
}

web::json::value ResultOfLines(const std::vector<std::wstring>& lines, int charWidth, int lineHeight) {
    web::json::value result = web::json::value::object();
    web::json::value array = web::json::value::array();
    std::wstring whole;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const std::wstring& text = lines[l];
        // Lines are joined with one blank and no line break.
        whole += (l ? L" " : L"") + text;
        web::json::value words = web::json::value::array();
        std::size_t n = 0;
        // Runs of blanks separate words but still take up width. With the default sizes "ab  cde"
        // gives x 0, width 20, start 0, end 2, then x 40, width 30, start 4, end 7.
        for (std::size_t i = 0; i < text.size();) {
            while (i < text.size() && text[i] == L' ') ++i;
            // Reached when blanks end the line; without it an empty word would be added.
            if (i >= text.size()) break;
            std::size_t j = i;
            while (j < text.size() && text[j] != L' ') ++j;
            web::json::value w = web::json::value::object();
            w["text"] = web::json::value::string(platform::toUtf8(text.substr(i, j - i)));
            w["x"] = web::json::value::number(int(i) * charWidth);
            w["y"] = web::json::value::number(int(l) * lineHeight);
            w["width"] = web::json::value::number(int(j - i) * charWidth);
            w["height"] = web::json::value::number(lineHeight);
            // Offsets count wide characters within this line, end exclusive, not UTF-8 bytes and
            // not positions in the joined text.
            w["start"] = web::json::value::number(int(i));
            w["end"] = web::json::value::number(int(j));
            words[n++] = std::move(w);
            i = j;
        }
        web::json::value line = web::json::value::object();
        line["text"] = web::json::value::string(platform::toUtf8(text));
        line["words"] = std::move(words);
        // A line without words is kept with an empty word list, so later lines hold their index
        // and height.
        array[l] = std::move(line);
    }
    result["text"] = web::json::value::string(platform::toUtf8(whole));
    result["lines"] = std::move(array);
    return result;
}

}  // namespace cameratest
