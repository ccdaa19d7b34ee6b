#include "reader/readers/TextQueueReading.h"

#include <chrono>
#include <mutex>

#include "features/controller/ScreenFeatureController.h"
#include "platform/automation/call_deadline.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/elements/ToldCaret.h"
#include "reader/readers/FocusCaret.h"
#include "reader/readers/InsertionCaret.h"
#include "reader/readers/ReaderState.h"
#include "reader/speech/OndixSpeech.h"

namespace {
// The wrapper last read at the caret (under textQueueGate); its cached caret texts tell what is new.
OndixElementRef lastCaretElement;

// Where the held wrapper's caret was last read: toolkits tell one caret move by two events (the caret
// and the selection), and the second finds the caret where the first left it. A caret read as it
// stands, on an unchanged line, has nothing new to say.
struct CaretSeen {
    std::wstring line;
    int caret = -1;
    bool same(const std::wstring& l, int c) const { return caret == c && line == l; }
};
CaretSeen lastCaretSeen;  // under textQueueGate
// The held wrapper's caret line from run to run: a reading taken before the caret passed what was
// typed (under textQueueGate).
InsertionCaret typing;

// A caret that came back to where typing began is read once more a moment later, when the
// application has laid out what was typed: only a caret still there is spoken.
constexpr auto kCameBackRecheck = std::chrono::milliseconds(100);
std::mutex recheckLock;
platform::ElementPtr recheckElement;  // under recheckLock
int recheckToldCaret = -1;            // under recheckLock
std::chrono::steady_clock::time_point recheckAt;

void RecheckLater(const platform::ElementPtr& element, int toldCaret) {
    {
        std::lock_guard<std::mutex> guard(recheckLock);
        recheckElement = element;
        recheckToldCaret = toldCaret;
        recheckAt = std::chrono::steady_clock::now() + kCameBackRecheck;
    }
    // The text reader's tick looks again; a reading made off the tick finds it asleep.
    if (ScreenFeatureController* controller = ScreenFeatureController::Published()) controller->WakeTextReader();
}

// The element to read again now (with the caret its event told), if its time came.
QueuedElement RecheckDue() {
    std::lock_guard<std::mutex> guard(recheckLock);
    if (!recheckElement || std::chrono::steady_clock::now() < recheckAt) return QueuedElement{};
    QueuedElement due{nullptr, 1, recheckToldCaret};
    due.element.swap(recheckElement);
    return due;
}

void CancelRecheck() {
    std::lock_guard<std::mutex> guard(recheckLock);
    recheckElement.reset();
}

// Reads the caret line of `element` (under textQueueGate): shown, and spoken unless it was read.
void ReadCaret(ScreenFeatureController& c, const platform::ElementPtr& element, std::int32_t kind, int toldCaret,
               const TextEventsTold& told);
}  // namespace

void ReleaseTextReaderMemory() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) {
        lastCaretElement = OndixElementRef();
        return;
    }
    std::lock_guard<platform::CriticalSection> gate(controller->textQueueGate);
    lastCaretElement = OndixElementRef();
}

bool TextQueuePending() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || (!controller->largerTextOn && !controller->voiceOn)) return false;
    {
        platform::CriticalSectionLock lock(controller->textQueueLock);
        if (!controller->textQueue.empty()) return true;
    }
    std::lock_guard<std::mutex> guard(recheckLock);
    return recheckElement != nullptr;
}

void OnTextQueueTimer() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || (!controller->largerTextOn && !controller->voiceOn)) return;
    bool pending = false;
    {
        std::unique_lock<platform::CriticalSection> lock(controller->textQueueLock, std::try_to_lock);
        if (!lock.owns_lock()) return;
        pending = !controller->textQueue.empty();
        if (!pending) {
            QueuedElement again = RecheckDue();
            if (again.element) {
                controller->textQueue.push_back(std::move(again));
                pending = true;
            }
        }
    }
    if (pending) ProcessTextQueue();
}

void ProcessTextQueue() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    ScreenFeatureController& c = *controller;
    std::unique_lock<platform::CriticalSection> gate(c.textQueueGate, std::try_to_lock);
    if (!gate.owns_lock()) return;

    platform::ElementPtr element;
    std::int32_t kind = 0;
    int toldCaret = -1;
    TextEventsTold told;
    {
        std::unique_lock<platform::CriticalSection> lock(c.textQueueLock, std::try_to_lock);
        if (!lock.owns_lock() || c.textQueue.empty()) return;
        element = c.textQueue.back().element;
        kind = c.textQueue.back().kind;
        toldCaret = c.textQueue.back().toldCaret;
        for (const QueuedElement& entry : c.textQueue)
            if (entry.kind & 2) told.change = true;
        told.caretLast = (kind & 1) != 0;
        std::deque<QueuedElement>().swap(c.textQueue);  // frees the drained storage
    }
    CancelRecheck();  // this reading is newer
    if (!element) return;
    ReadCaret(c, element, kind, toldCaret, told);
}

void KnowCaretOfReturnedText(const platform::ElementPtr& element) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || !element) return;
    std::lock_guard<platform::CriticalSection> gate(controller->textQueueGate);
    TextEventsTold told;
    told.caretLast = true;
    ReadCaret(*controller, element, 1 + kCaretOfFocusMove, -1, told);
}

namespace {

void ReadCaret(ScreenFeatureController& c, const platform::ElementPtr& element, std::int32_t kind, int toldCaret,
               const TextEventsTold& told) {
    // The caret's text is asked of an application that may be busy for a moment after the key (a
    // loaded machine): its calls wait for the answers as the focus reading's do.
    const platform::CallDeadline deadline(kReadingBudget, kReadingUnanswered, true);
    try {
        const auto objects = c.GetAutomationObjects();
        const platform::CacheRequest* cache = objects.cacheRequest.get();
        const platform::TreeWalkerPtr& raw = objects.rawViewWalker;
        auto type = element->cachedControlType();
        // A sender whose fetch with the cache failed (a busy application) is asked.
        if (type.failed()) type = element->currentControlType();
        const platform::ControlTypeId controlType = type.ok() ? type.value() : -1;
        const std::int32_t elementKind = type.ok() ? ClassifyElement(element, controlType) : kEdit;
        OndixElementRef wrapper(CreateElement(element, controlType, elementKind, raw, cache));
        if (!wrapper) return;

        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
        if (!lastCaretElement || !SameElement(compare, lastCaretElement->element, element)) {
            lastCaretElement = wrapper;
            lastCaretSeen = CaretSeen();
            typing.Forget();
        }
        OndixElementRef held = lastCaretElement;
        const ToldCaretScope toldScope(element, toldCaret);

        std::wstring spoken;
        int caretStart = -1;
        int caretEnd = -1;
        const std::wstring description = held->GetDescription(raw);
        const std::wstring line = held->GetTextAtCaret(raw, cache, &spoken, &caretStart, &caretEnd);
        std::wstring shown;
        if (!description.empty() && !line.empty())
            shown = description + L" : " + line;
        else if (!description.empty())
            shown = description;
        else
            shown = line;

        if (ShowsReading(c, kReadCaret)) {
            if (shown.empty()) shown = L" ";
            c.ShowLargerText(shown, elementKind, caretStart, std::wstring(), true, true);
        }
        // The caret that came with a focus move: the focus reading says its line.
        const bool spokenByFocus = (kind & kCaretOfFocusMove) != 0;
        // The caret where it was, on the same unchanged line: the move was read already.
        const bool alreadyRead = lastCaretSeen.same(line, caretStart);
        // What is after a caret that has not yet passed the typed text is that text: its move reads.
        const bool caretLags = typing.Lags(line.empty() ? std::wstring(L" ") : line, caretStart, told,
                                           [&] { return CaretStandsAsTold(element, toldCaret); });
        // A caret back where typing began is spoken only once a second look finds it there still.
        const bool unsure = !caretLags && typing.CameBack();
        if (unsure) RecheckLater(element, toldCaret);
        if (!spoken.empty() && !caretLags && !unsure) lastCaretSeen = CaretSeen{line, caretStart};
        if (SpeaksReading(c, kReadCaret) && !spoken.empty() && !spokenByFocus && !alreadyRead && !caretLags &&
            !unsure) {
            if (OndixSpeech* engine = c.speech) engine->Stop(false);
            SpeakReading(c, spoken, false);
        }
    } catch (...) {
        // The element went away: the next event reads again.
    }
}

}  // namespace
