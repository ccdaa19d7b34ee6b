// The reading and display requests: speech and large print for the rest of the program, the element
// queues of the reader, the top-level element of an element, the caret highlight's start, the time
// and date announcements, and the display operations of thread events 19-41 (GUI thread).
#include "features/controller/ScreenFeatureController.h"

#include <wx/datetime.h>
#include <wx/string.h>

#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/common/OurWindows.h"
#include "platform/core/work_timer.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr std::uint32_t kPeriodicFlags = platform::WT_EXECUTELONGFUNCTION |
                                         platform::WT_TRANSFER_IMPERSONATION |
                                         platform::WT_EXECUTEINUITHREAD;  // 0x112

}  // namespace

void ScreenFeatureController::Speak(std::wstring text) {
    OndixSpeech* engine = speech;
    if (!engine) return;
    // On the sign-in desktop, or after the output failed to start, the device is opened afresh.
    if (engine->logonDesktop || engine->streamStartFailed) engine->SetOutputDevice(engine->GetOutputDevice());
    keepNotice = false;
    engine->Speak(std::move(text), SpeechEndCallback(), SpeechRangeCallback(), SpeechStopCallback());
}

void ScreenFeatureController::SpeakWithCallbacks(std::wstring text, SpeechEndCallback onEnd,
                                                 SpeechRangeCallback onRange, SpeechStopCallback onStop) {
    OndixSpeech* engine = speech;
    if (!engine) return;  // the callbacks go unrun
    // What plays now is this text, no longer the voice-on notice: the next reading stops it, so that
    // its speaker is told, rather than queueing behind it and taking its callbacks.
    keepNotice = false;
    engine->Speak(std::move(text), std::move(onEnd), std::move(onRange), std::move(onStop));
}

void ScreenFeatureController::ShowLargerText(std::wstring text, std::int32_t kind, std::int32_t caret,
                                             std::wstring secondaryText, bool enabled, bool typing) {
    OndixLargerText* window = largerText;
    if (!window) return;
    if (typing && window->HoldsTypingContent(text, kind, secondaryText, enabled)) {
        window->MoveCaret(caret);  // the same typed text: only the caret moves
        return;
    }
    window->SetContent(std::move(text), kind, caret, std::move(secondaryText), enabled, typing);
}

void ScreenFeatureController::StartCaretTracking() {
    OndixCaret* caret = caretHighlight;
    if (!caret) return;
    std::lock_guard<std::mutex> guard(caret->stateLock);
    if (caret->IsHighlightShown()) return;
    caret->caretTimer = platform::timerQueues()->createTimer(
        caret->timerQueue, platform::TimerCallback(OnCaretTrackingTimer), 0, 16, kPeriodicFlags);
    caret->ShowHighlight();
}

namespace {

void Announce(ScreenFeatureController& controller, const std::wstring& text) {
    if (controller.largerTextOn) {
        if (OndixLargerText* window = controller.largerText) {
            window->ResetContent();
            if (!text.empty()) window->SetContent(text, 0, -1, std::wstring(), true, false);
        }
    }
    if (controller.voiceOn) {
        if (OndixSpeech* engine = controller.speech) engine->Stop(false);
        if (!text.empty()) controller.Speak(text);
    }
}

}  // namespace

void ScreenFeatureController::AnnounceTime() {
    Announce(*this, wxDateTime::Now().Format("%X").ToStdWstring());
}

void ScreenFeatureController::AnnounceDate() {
    wxDateTime now = wxDateTime::Now();
    Announce(*this, wxString::Format("%s %s", now.Format("%x"), now.Format("%A")).ToStdWstring());
}

platform::ElementPtr ScreenFeatureController::FindTopLevelElement(const platform::TreeWalkerPtr& walker,
                                                                  const platform::ElementPtr& element) {
    if (!Published()) return nullptr;
    AutomationObjects objects = GetAutomationObjects();
    return FindTopLevelWindow(objects.automation, objects.rootElement, objects.cacheRequest.get(), walker, element);
}

namespace {

// Brings a reader's next tick forward to now, so that what was queued is read at once (the reader may
// be asleep, or at the start of its period; a tick running meanwhile finishes first).
void WakeReader(QueueTimer& reader) {
    platform::wakeWorkTimer(*platform::timerQueues(), reader.queue, reader.timer, 0, kReaderTickMs);
}

}  // namespace

void ScreenFeatureController::PushTextQueue(platform::ElementPtr element, std::int32_t kind, int toldCaret) {
    QueuedElement entry{std::move(element), kind, toldCaret};
    {
        platform::CriticalSectionLock guard(textQueueLock);
        textQueue.push_back(std::move(entry));
    }
    WakeTextReader();
}

void ScreenFeatureController::WakeTextReader() { WakeReader(textQueueTimer); }
// Pointer moves come many times a tick: they wake a sleeping timer and leave a ticking one alone, so
// that the readings and window moves go once a tick, as before.
void ScreenFeatureController::WakePointerReader() {
    platform::wakeSleepingWorkTimer(*platform::timerQueues(), pointerReadingTimer.queue, pointerReadingTimer.timer);
}
void ScreenFeatureController::WakeWindowFollow() {
    platform::wakeSleepingWorkTimer(*platform::timerQueues(), followTimer.queue, followTimer.timer);
}

void ScreenFeatureController::WakeReaders() {
    for (QueueTimer* reader : {&pointerReadingTimer, &eventQueueTimer, &textQueueTimer}) WakeReader(*reader);
}

void ScreenFeatureController::PushEventQueue(platform::ElementPtr element, std::int32_t kind) {
    QueuedElement entry{std::move(element), kind};
    {
        platform::CriticalSectionLock guard(eventQueueLock);
        eventQueue.push_back(std::move(entry));
    }
    WakeReader(eventQueueTimer);
}

// ---- thread events 19-41 (GUI thread) --------------------------------------------------------------

namespace {

// Runs an operation of a window or of the magnifier when it exists.
template <class Target, class... Params, class... Args>
void IfPresent(const std::atomic<Target*>& target, void (Target::*operation)(Params...), Args... args) {
    if (Target* object = target.load()) (object->*operation)(args...);
}

}  // namespace

void ScreenFeatureController::StartPointerHighlight() { IfPresent(pointerHighlight, &OndixCursor::Start); }
void ScreenFeatureController::StopPointerHighlight() { IfPresent(pointerHighlight, &OndixCursor::Stop); }

void ScreenFeatureController::MovePointerHighlight(wxPoint point) {
    OndixCursor* cursor = pointerHighlight;
    OndixMagnifier* lens = magnifier;
    if (!cursor || !lens) return;
    cursor->KeepAboveOtherWindows(lens);
    cursor->CentreOn(point);
}

void ScreenFeatureController::StopCaretHighlight() { IfPresent(caretHighlight, &OndixCaret::Stop); }
void ScreenFeatureController::ShowLargerTextWindow() { IfPresent(largerText, &OndixLargerText::ShowWindow); }
void ScreenFeatureController::HideLargerTextWindow() { IfPresent(largerText, &OndixLargerText::HideWindow); }
void ScreenFeatureController::PlaceLargerText(wxPoint point) {
    IfPresent(largerText, &OndixLargerText::PlaceNear, point);
}
void ScreenFeatureController::NextLargerTextColours() { IfPresent(largerText, &OndixLargerText::NextColours); }
void ScreenFeatureController::EnlargeLargerTextFont() { IfPresent(largerText, &OndixLargerText::EnlargeFont); }
void ScreenFeatureController::ReduceLargerTextFont() { IfPresent(largerText, &OndixLargerText::ReduceFont); }
void ScreenFeatureController::ScrollLargerTextUp() { IfPresent(largerText, &OndixLargerText::ScrollUp); }
void ScreenFeatureController::ScrollLargerTextDown() { IfPresent(largerText, &OndixLargerText::ScrollDown); }

void ScreenFeatureController::StartMagnifier(std::int32_t type) { IfPresent(magnifier, &OndixMagnifier::Start, type); }
void ScreenFeatureController::StopMagnifierHost() { StopMagnifierUnderMutex(); }
void ScreenFeatureController::RefreshMagnifierFilter() { IfPresent(magnifier, &OndixMagnifier::RefreshFilterList); }
void ScreenFeatureController::CycleMagnifierPointer() { IfPresent(magnifier, &OndixMagnifier::CyclePointer); }
void ScreenFeatureController::CycleMagnifierColour() { IfPresent(magnifier, &OndixMagnifier::CycleColour); }
void ScreenFeatureController::ZoomMagnifierIn() { IfPresent(magnifier, &OndixMagnifier::ZoomIn); }
void ScreenFeatureController::ZoomMagnifierOut() { IfPresent(magnifier, &OndixMagnifier::ZoomOut); }
void ScreenFeatureController::GrowMagnifierLens() { IfPresent(magnifier, &OndixMagnifier::GrowLens); }
void ScreenFeatureController::ShrinkMagnifierLens() { IfPresent(magnifier, &OndixMagnifier::ShrinkLens); }
