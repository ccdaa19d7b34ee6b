// The reading of recognised text on the renderer: recognition of the captured picture, speaking it
// line by line with the view following the word being heard, pause, stop and stepping.
//
// Threads: recognition on the render thread, the commands on the GUI thread, the end callback on
// the speech engine's notifier thread, the word callback on the audio thread, the stop callback on
// whichever thread stopped speech. One lock (readingMutex_) guards the result, the position, the
// line being spoken and the writes of readingState; it is never held while speech, Announce or the
// window is called, since stopping speech runs the stop callback on the same thread.
#include <cmath>
#include <exception>
#include <optional>

#include "camera/reading/ReadingServices.h"
#include "camera/reading/RecognisedText.h"
#include "camera/reading/SpokenLine.h"
#include "camera/renderer/GraphicsClass.h"
#include "features/common/Translated.h"
#include "platform/core/utf8.h"
#include "shell/app/StepTrace.h"

namespace {

// Pan is measured in fractions of the frame: at 1000 pixels wide, a difference of up to 20 pixels
// causes no movement.
constexpr float kWordPanThreshold = 0.02f;
constexpr int kWordPanPasses = 20;

}  // namespace

void GraphicsClass::SetReadingState(int state) {
    std::lock_guard<std::mutex> lock(readingMutex_);
    readingState = state;
}

// One lock covers all the fields, as separate reads could pair a new line with the old word.
GraphicsClass::ReadingPosition GraphicsClass::Position() const {
    std::lock_guard<std::mutex> lock(readingMutex_);
    ReadingPosition p;
    p.state = readingState.load();
    p.hasRecognition = recognition_ != nullptr;
    p.lineIndex = lineIndex_;
    p.wordIndex = wordIndex_;
    p.readOffset = readOffset_;
    p.readingZoomLevel = readingZoomLevel_;
    return p;
}

std::shared_ptr<const RecognisedText> GraphicsClass::Recognition() const {
    std::lock_guard<std::mutex> lock(readingMutex_);
    return recognition_;
}

void GraphicsClass::StopSpeech(bool silent) {
    if (services_.reading) services_.reading->StopSpeech(silent);
}

bool GraphicsClass::ProgramKeyDown() { return services_.reading && services_.reading->ProgramKeyDown(); }

// The state is tested before and after recognition, which runs without the lock so that the
// reading can be left meanwhile; a result arriving after that is discarded. Missing services, an
// exception and an empty text all end in READING_IDLE with an announcement.
void GraphicsClass::OnFrameEncoded(const std::uint8_t* bytes, std::uint32_t size) {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        if (readingState != READING_RECOGNISING || size == 0) return;
    }
    std::shared_ptr<const RecognisedText> result;
    try {
        if (services_.reading) result = RecognisedTextFromJson(services_.reading->RecognizeTextJson(bytes, size));
    } catch (const std::exception&) {
        result = nullptr;  // a result that cannot be read is no text
    }
    const bool found = result && !result->text.empty();
    const int zoomLevel = ZoomLevelOf(View().quad.zoom);
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        if (readingState != READING_RECOGNISING) return;  // the reading was left meanwhile
        recognition_ = result;
        spokenLine_.reset();
        if (found) {
            // Here -1 means that no level is stored. A second recognition keeps the first level
            // until StopReading sets -1 again.
            if (readingZoomLevel_ == -1) readingZoomLevel_ = zoomLevel;
            readingState = READING_READY;
            lineIndex_ = wordIndex_ = 0;
            readOffset_ = 0;
        } else {
            readingState = READING_IDLE;
        }
    }
    TraceStep(found ? "camera text recognised" : "camera no text recognised");
    if (!found) Announce(TranslatedWide(wxTRANSLATE("인식결과없음")), false);
    if (RendererViewer* w = viewer.load()) w->OnReadingStateChanged();
}

// Announces first and lets the announcement's end callback start the line through PlayAnnounced.
// The counter ties a callback to its call: if a second Play raises play_ from 4 to 5, the first
// announcement's end arrives with 4 and is ignored. When AnnounceThen returns false, the line
// starts at once.
void GraphicsClass::Play() {
    std::uint64_t play = 0;
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        readingState = READING_PLAYING;
        spokenLine_.reset();  // callbacks of what was spoken before no longer count
        play = ++play_;
    }
    // The line waits until "Play" has been heard. Queued behind it, the line would get the
    // announcement's word and end reports as its own (the engine reports to the newest text's
    // callbacks), and could count as heard before it was.
    std::shared_ptr<Life> life = life_;
    // The shared pointer keeps the mutex valid after the renderer is gone; the renderer itself may
    // be touched only while alive is true and the mutex is held.
    SpeechEndCallback heard = [this, life, play] {
        std::lock_guard<std::recursive_mutex> lock(life->mutex);
        if (life->alive) PlayAnnounced(play);
    };
    SpeechStopCallback stopped = [this, life, play] {
        std::lock_guard<std::recursive_mutex> lock(life->mutex);
        if (life->alive) PlayAnnouncementStopped(play);
    };
    if (!AnnounceThen(TranslatedWide(wxTRANSLATE("재생")), false, std::move(heard), std::move(stopped)))
        ReadCurrentLine();
}

void GraphicsClass::PlayAnnounced(std::uint64_t play) {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        // Paused, stopped, played again or already reading meanwhile: nothing to start.
        if (play != play_ || readingState != READING_PLAYING || spokenLine_) return;
    }
    ReadCurrentLine();
}

void GraphicsClass::PlayAnnouncementStopped(std::uint64_t play) {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        // Speech stopped by another speaker before the reading began: the reading pauses.
        if (play != play_ || !recognition_ || readingState != READING_PLAYING || spokenLine_) return;
    }
    Pause();
}

// State and line change before speech is stopped. Stopping can run a stop callback on this thread,
// and if that still found the reading playing, it would call Pause again.
void GraphicsClass::Pause() {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        readingState = READING_PAUSED;
        spokenLine_.reset();
    }
    StopSpeech(false);  // its stop callback finds the line no longer current
    Announce(TranslatedWide(wxTRANSLATE("일시정지")), false);
}

// Clears what the callbacks check before it stops speech, as Pause does. play_ can stay as it is:
// a pending announcement finds the state idle, and the next Play raises the count.
void GraphicsClass::StopReading() {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        readingState = READING_IDLE;
        recognition_.reset();
        lineIndex_ = wordIndex_ = 0;
        readOffset_ = 0;
        readingZoomLevel_ = -1;
        spokenLine_.reset();
    }
    StopSpeech(false);
    RendererViewer* w = viewer.load();
    const bool frozen = w && w->IsFrozen();
    Announce(TranslatedWide(frozen ? wxTRANSLATE("화면정지") : wxTRANSLATE("확대모드")), false);
}

// Changes the position only; speaking or panning is left to the caller. Steps 0 and 1 go to the
// previous and next line, 2 and 3 to the previous and next word, across line ends.
void GraphicsClass::MoveReadingPosition(int step) {
    std::lock_guard<std::mutex> lock(readingMutex_);
    if (!recognition_ || !recognition_->hasLines) return;
    const auto& lines = recognition_->lines;
    const int count = static_cast<int>(lines.size());
    auto inRange = [&](int i) { return i >= 0 && i < count; };
    switch (step) {
    case 0:
        lineIndex_ = std::max(lineIndex_ - 1, 0);
        wordIndex_ = 0;
        readOffset_ = 0;
        break;
    case 1:
        if (count > 0) lineIndex_ = std::min(lineIndex_ + 1, count - 1);
        wordIndex_ = 0;
        readOffset_ = 0;
        break;
    case 2: {
        if (!inRange(lineIndex_) || !lines[lineIndex_].hasWords) break;
        const auto& words = lines[lineIndex_].words;
        if (wordIndex_ > 0 && wordIndex_ - 1 < static_cast<int>(words.size())) {
            --wordIndex_;
            readOffset_ = words[wordIndex_].start;
        } else if (lineIndex_ > 0 && !lines[lineIndex_ - 1].words.empty()) {
            --lineIndex_;
            wordIndex_ = static_cast<int>(lines[lineIndex_].words.size()) - 1;
            readOffset_ = lines[lineIndex_].words[wordIndex_].start;
        }
        break;
    }
    case 3: {
        if (!inRange(lineIndex_) || !lines[lineIndex_].hasWords) break;
        const auto& words = lines[lineIndex_].words;
        if (wordIndex_ + 1 < static_cast<int>(words.size())) {
            ++wordIndex_;
            readOffset_ = words[wordIndex_].start;
        } else if (lineIndex_ + 1 < count) {
            // Unlike the step back, this enters a line even if it has no words; ReadCurrentLine
            // then reads it from its beginning.
            ++lineIndex_;
            wordIndex_ = 0;
            readOffset_ = 0;
        }
        break;
    }
    default:
        break;
    }
}

// While playing, speaks the current line from the current word; in other states it only moves the
// view to that word. The choice is made under the lock and copied into locals, then carried out
// after the lock is released.
void GraphicsClass::ReadCurrentLine() {
    std::shared_ptr<SpokenLine> spoken;
    std::shared_ptr<const RecognisedText> snapshot;
    std::wstring text;
    std::optional<RecognisedWord> target;
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        if (!recognition_ || !recognition_->hasLines) return;
        if (lineIndex_ < 0 || lineIndex_ >= static_cast<int>(recognition_->lines.size())) return;
        const RecognisedLine& line = recognition_->lines[lineIndex_];
        if (!line.hasText) return;
        const bool haveWord = line.hasWords && wordIndex_ >= 0 && wordIndex_ < static_cast<int>(line.words.size());
        if (readingState == READING_PLAYING) {
            text = line.text;
            std::int64_t offset = 0;
            if (haveWord) {
                // In "hello big world" a word starting at 6 makes the spoken text "big world" and
                // the offset 6. A start past the end of the text is not used, and the line is read
                // from its beginning.
                const std::int64_t start = line.words[wordIndex_].start;
                if (start >= 0 && start < static_cast<std::int64_t>(text.size())) {
                    offset = start;
                    text = text.substr(static_cast<std::size_t>(start));
                }
            }
            // The text is spoken from `offset`; word ranges are matched with it subtracted.
            readOffset_ = offset;
            // A new object for each reading lets callbacks tell by pointer whether theirs is still
            // current, even when the same line is read twice.
            spoken = std::make_shared<SpokenLine>(text, offset);
            spokenLine_ = spoken;
            snapshot = recognition_;
        } else if (haveWord) {
            target = line.words[wordIndex_];
        }
    }
    if (target) {
        AnimateToWord(*target);
        return;
    }
    if (!spoken) return;
    if (spoken->chunks == 0) {
        // Nothing to hear (blanks only): the engine would never report an end.
        LineEnded(spoken);
        return;
    }
    std::shared_ptr<Life> life = life_;
    SpeechEndCallback onEnd = [this, life, spoken] {
        std::lock_guard<std::recursive_mutex> lock(life->mutex);
        if (life->alive) OnReadingEnded(spoken);
    };
    // Unlike the other two, this callback does not take life->mutex: a stop callback can hold it
    // all through Pause and StopSpeech, and the audio thread would have to wait.
    SpeechRangeCallback onRange = [this, life, spoken, snapshot](paRange range) {
        OnWordSpoken(this, life, snapshot, spoken, range);
    };
    SpeechStopCallback onStop = [this, life, spoken] {
        std::lock_guard<std::recursive_mutex> lock(life->mutex);
        if (life->alive) OnReadingStopped(spoken);
    };
    TraceStep("camera reads " + platform::toUtf8(text));
    if (services_.reading)
        services_.reading->SpeakWithCallbacks(text, std::move(onEnd), std::move(onRange), std::move(onStop));
}

// Goes on to the next line or, after the last, pauses there, so that Play resumes at the last word
// followed. Blank lines come here straight from ReadCurrentLine, so a run of them nests deeper
// with each line.
void GraphicsClass::LineEnded(const std::shared_ptr<SpokenLine>& line) {
    bool next = false, finished = false;
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        if (line != spokenLine_) return;  // paused, stopped or replaced meanwhile
        // Dropped here so that a second end report for this line no longer matches.
        spokenLine_.reset();
        if (!recognition_ || readingState != READING_PLAYING) return;
        if (lineIndex_ + 1 < static_cast<int>(recognition_->lines.size())) {
            ++lineIndex_;
            wordIndex_ = 0;
            readOffset_ = 0;
            next = true;
        } else {
            readingState = READING_PAUSED;
            finished = true;
        }
    }
    if (next) ReadCurrentLine();
    if (finished) {
        TraceStep("camera reading ended");
        if (RendererViewer* w = viewer.load()) w->OnReadingStateChanged();
    }
}

void GraphicsClass::OnReadingEnded(const std::shared_ptr<SpokenLine>& line) {
    if (line->EndReported()) LineEnded(line);
}

void GraphicsClass::OnWordSpoken(GraphicsClass* renderer, const std::shared_ptr<Life>& life,
                                 const std::shared_ptr<const RecognisedText>& text,
                                 const std::shared_ptr<SpokenLine>& line, paRange range) {
    // Needs only the shared line, so it is done even when the renderer is gone, and before
    // tracking, so that a following end report finds the word counted.
    line->Heard(range.end);
    {
        // Testing alive and raising the count under one lock leaves no gap: RevokeReadingCallbacks
        // either sees this word and waits, or this word sees alive false and leaves.
        std::lock_guard<std::mutex> lock(life->wordMutex);
        if (!life->alive) return;
        ++life->wordsInside;
    }
    // Lowering the count in a destructor covers exceptions too; a count left too high would keep
    // RevokeReadingCallbacks waiting.
    struct Leave {
        Life& life;
        ~Leave() {
            {
                std::lock_guard<std::mutex> lock(life.wordMutex);
                --life.wordsInside;
            }
            life.wordsDone.notify_all();
        }
    } leave{*life};
    renderer->TrackSpokenWord(text, line, range);
}

void GraphicsClass::OnReadingStopped(const std::shared_ptr<SpokenLine>& line) {
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        // Speech stopped by another speaker while this line played: the reading pauses.
        if (line != spokenLine_ || !recognition_ || readingState != READING_PLAYING) return;
    }
    Pause();
}

void GraphicsClass::TrackSpokenWord(const std::shared_ptr<const RecognisedText>& text,
                                    const std::shared_ptr<SpokenLine>& line, paRange range) {
    std::optional<RecognisedWord> target;
    {
        std::lock_guard<std::mutex> lock(readingMutex_);
        if (line != spokenLine_ || !recognition_ || readingState != READING_PLAYING) return;
        if (lineIndex_ < 0 || lineIndex_ >= static_cast<int>(text->lines.size())) return;
        const RecognisedLine& current = text->lines[lineIndex_];
        if (!current.hasWords) return;
        for (std::size_t i = 0; i < current.words.size(); ++i) {
            const RecognisedWord& w = current.words[i];
            // The engine counts from the start of the spoken text: with offset 6, "big" at 6 to 9
            // is reported as 0 to 3. Both ends must match; if several words share a range, the
            // last wins.
            if (w.start - line->readOffset == range.start && w.end - line->readOffset == range.end) {
                target = w;
                // Kept so that Play after a pause resumes at this word.
                wordIndex_ = static_cast<int>(i);
            }
        }
    }
    if (!target) return;
    TraceStep("camera follows " + platform::toUtf8(target->text));
    AnimateToWord(*target);
}

// Returns a copy, which stays usable after the lock is released, even if the reading is stopped
// meanwhile. While playing it returns nothing, as the view then follows the speech.
std::optional<RecognisedWord> GraphicsClass::CurrentWordWhileStopped() {
    std::lock_guard<std::mutex> lock(readingMutex_);
    if (!recognition_ || !recognition_->hasLines) return std::nullopt;
    if (readingState != READING_READY && readingState != READING_PAUSED) return std::nullopt;
    if (lineIndex_ < 0 || lineIndex_ >= static_cast<int>(recognition_->lines.size())) return std::nullopt;
    const RecognisedLine& line = recognition_->lines[lineIndex_];
    if (!line.hasText || !line.hasWords) return std::nullopt;
    if (wordIndex_ < 0 || wordIndex_ >= static_cast<int>(line.words.size())) return std::nullopt;
    return line.words[wordIndex_];
}

void GraphicsClass::FollowCurrentWord() {
    if (const auto word = CurrentWordWhileStopped()) AnimateToWord(*word);
}

void GraphicsClass::SpeakCurrentWord() {
    const auto word = CurrentWordWhileStopped();
    if (!word) return;
    AnimateToWord(*word);
    if (services_.reading) services_.reading->Speak(word->text);
}

// In a frame of 1000 x 800, a word at x 700, y 180, 100 wide and 40 high has its centre at 750,
// 200, which gives tx -0.25 and ty -0.25; only the horizontal axis is negated. An axis within the
// threshold gets no target.
void GraphicsClass::AnimateToWord(const RecognisedWord& word) {
    ChangeView([&word](CameraView& v) {
        const double fw = v.quad.frameWidth, fh = v.quad.frameHeight;
        if (fw <= 0 || fh <= 0) return;
        const float tx = static_cast<float>(-((word.x + word.width * 0.5) / fw - 0.5));
        const float ty = static_cast<float>((word.y + word.height * 0.5) / fh - 0.5);
        std::optional<float> x, y;
        if (std::fabs(tx - v.panX) > kWordPanThreshold) x = tx;
        if (std::fabs(ty - v.panY) > kWordPanThreshold) y = ty;
        if (x || y) ::AnimatePanTo(v, x, y, kWordPanPasses);
    });
}

// Must return before the renderer is destroyed. Taking life->mutex waits for an end or stop
// callback on another thread and keeps new ones out; the wait gives up wordMutex so that words
// already inside can leave. The caller must not hold readingMutex_, which such a word needs, nor
// be inside a word callback itself, or the wait would not end.
void GraphicsClass::RevokeReadingCallbacks() {
    std::lock_guard<std::recursive_mutex> lock(life_->mutex);
    std::unique_lock<std::mutex> words(life_->wordMutex);
    life_->alive = false;
    life_->wordsDone.wait(words, [this] { return life_->wordsInside == 0; });
}
