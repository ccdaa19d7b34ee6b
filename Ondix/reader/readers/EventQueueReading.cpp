#include "reader/readers/EventQueueReading.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "platform/automation/call_deadline.h"
#include "platform/automation/read_scope.h"
#include "reader/elements/ElementAutomation.h"
#include "reader/elements/ElementFactory.h"
#include "reader/readers/ReaderRecognition.h"
#include "reader/readers/ReaderState.h"
#include "reader/readers/ReadingComposition.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechMarkup.h"

namespace ct = platform::controltype;

namespace {

// Kind bits of an event-queue entry.
constexpr std::int32_t kNoExtra = 1;
constexpr std::int32_t kFocusContext = 2;
constexpr std::int32_t kNameOnly = 4;
constexpr std::int32_t kValueOnly = 8;
constexpr std::int32_t kStateFirst = 16;
constexpr std::int32_t kLevelFirst = 32;

// The reading spoken last from this queue, and when. A value or a state told again as it stands (GTK's
// combo box tells one new choice by two events, which a busy machine delivers apart; its expander
// tells one opening as expanded and as checked) is not read twice.
struct LastReading {
    std::wstring text;
    std::chrono::steady_clock::time_point at;
};
LastReading lastReading;  // the queue's reading runs on one thread at a time (its gate)
constexpr auto kSameValueWindow = std::chrono::milliseconds(2000);

bool RepeatsLastValue(std::int32_t kind, const std::wstring& spoken) {
    return (kind & (kValueOnly | kStateFirst)) && spoken == lastReading.text &&
           std::chrono::steady_clock::now() - lastReading.at < kSameValueWindow;
}

platform::ControlTypeId CachedTypeOr(const platform::ElementPtr& element, platform::ControlTypeId fallback) {
    auto read = element->cachedControlType();
    return read.ok() ? read.value() : fallback;
}

// Wraps an element in the class that reads it; null when it cannot be read.
OndixElementRef Wrap(const platform::ElementPtr& element, const platform::TreeWalkerPtr& walker,
                     const platform::CacheRequest* cache, platform::ControlTypeId* typeOut = nullptr) {
    auto type = element->cachedControlType();
    const platform::ControlTypeId controlType = type.ok() ? type.value() : -1;
    if (typeOut) *typeOut = controlType;
    const std::int32_t kind = type.ok() ? ClassifyElement(element, controlType) : 0;
    return OndixElementRef(CreateElement(element, controlType, kind, walker, cache));
}

// The name and role of the new top-level window, for a focus that lands in it.
std::wstring WindowText(const platform::ElementPtr& top, const platform::TreeWalkerPtr& walker,
                        const platform::CacheRequest* cache) {
    auto type = top->cachedControlType();
    if (type.failed()) return std::wstring();
    OndixElementRef window = Wrap(top, walker, cache);
    if (!window) return std::wstring();
    std::wstring text = window->GetName();
    std::wstring role = window->GetRole();
    if (!role.empty()) {
        if (!text.empty()) text += L", ";
        text += role;
    }
    return text;
}

// Appends the names of the text and list items among the children of `container`, each followed by
// ", "; `throughPanes`: also those inside the panes among them (layout boxes), breadth first. A text
// equal to `focusLabel` is left out: it is the focused control's label, read with it.
void AppendTextItems(std::wstring& spoken, const platform::ElementPtr& container, const platform::TreeWalkerPtr& walker,
                     const platform::CacheRequest* cache, bool throughPanes, const std::wstring& focusLabel) {
    std::deque<platform::ElementPtr> boxes{container};
    int visited = 0;
    while (!boxes.empty() && visited < kMaxWalkSteps) {
        const platform::ElementPtr box = boxes.front();
        boxes.pop_front();
        auto child = walker->getFirstChild(box, cache);
        for (; child.ok() && child.value() && visited < kMaxWalkSteps; ++visited) {
            const platform::ElementPtr current = child.value();
            auto type = current->cachedControlType();
            if (type.ok() && (type.value() == ct::ListItem || type.value() == ct::Text)) {
                auto name = current->cachedName();
                std::wstring text = name.ok() ? name.value() : std::wstring();
                if (!text.empty() && (focusLabel.empty() || Trim(text, kTrimWhitespace) != focusLabel)) {
                    AppendPiece(spoken, name.value());  // led by ", " unless the text ends with one
                    spoken += L", ";
                }
            } else if (throughPanes && type.ok() && type.value() == ct::Pane) {
                boxes.push_back(current);
            }
            child = walker->getNextSibling(current, cache);
        }
    }
}

// The text items of a dialog around the focused element (of type `elementType`, labelled `focusLabel`
// trimmed): the label that names the element is read once, as its name.
void AppendDialogTexts(std::wstring& spoken, const platform::ElementPtr& top, const platform::ElementPtr& element,
                       platform::ControlTypeId elementType, const std::wstring& focusLabel,
                       const ScreenFeatureController::AutomationObjects& objects) {
    auto modal = top->getCurrent<bool>(platform::property::WindowIsModal);
    auto role = top->getCurrent<std::int32_t>(platform::property::LegacyIAccessibleRole);
    const bool dialog = (modal.ok() && modal.value()) || (role.ok() && role.value() == platform::kLegacyRoleDialog);
    if (!dialog || !objects.rawViewWalker) return;
    const platform::CacheRequest* cache = objects.cacheRequest.get();
    auto parent = objects.rawViewWalker->getParent(element, cache);
    if (parent.failed() || !parent.value()) return;
    ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};
    if (SameElement(compare, parent.value(), objects.rootElement)) return;
    const platform::ControlTypeId parentType = CachedTypeOr(parent.value(), -1);
    if (parentType != ct::Window && parentType != ct::Pane) return;
    const std::size_t before = spoken.size();
    AppendTextItems(spoken, parent.value(), objects.rawViewWalker, cache, false, focusLabel);
    // Toolkits that lay a message dialog out in boxes keep the buttons in one box and the texts in
    // another: when the focused button's box holds no text, the texts are those of the whole dialog.
    // Any other control's box is no message box (a file chooser's list: its places and labels are not
    // the dialog's message).
    if (spoken.size() == before && parentType == ct::Pane && elementType == ct::Button)
        AppendTextItems(spoken, top, objects.rawViewWalker, cache, true, focusLabel);
}

}  // namespace

std::wstring DescribeAncestors(const platform::TreeWalkerPtr& walker, const platform::CacheRequest* cacheRequest,
                               const platform::ElementPtr& container, const platform::ElementPtr& element) {
    ElementAutomation objects = CurrentElementAutomation();
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    auto parent = walker->getParent(element, cacheRequest);
    platform::ElementPtr current = parent.ok() ? parent.value() : nullptr;
    for (int level = 0; current && level < kMaxTreeDepth; ++level) {
        if (CachedTypeOr(current, -1) != ct::Pane) {
            OndixElementRef wrapper = Wrap(current, walker, cacheRequest);
            if (wrapper) {
                std::wstring name = wrapper->GetName();
                if (!name.empty()) {
                    std::wstring role = wrapper->GetRole();
                    if (wrapper->controlType == ct::TabItem)
                        role += L", " + wrapper->GetPositionText(walker, cacheRequest, itemIndexPropertyId.load(),
                                                                 itemCountPropertyId.load());
                    pairs.emplace_back(std::move(name), std::move(role));
                }
            }
        }
        if (SameElement(objects, current, container)) break;
        auto next = walker->getParent(current, cacheRequest);
        current = next.ok() ? next.value() : nullptr;
    }
    std::wstring text;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        for (const std::wstring* piece : {&it->first, &it->second}) {
            if (piece->empty()) continue;
            if (!text.empty()) text += L", ";
            text += *piece;
        }
    }
    return text;
}

bool EventQueuePending() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || (!controller->largerTextOn && !controller->voiceOn)) return false;
    platform::CriticalSectionLock lock(controller->eventQueueLock);
    return !controller->eventQueue.empty();
}

void OnEventQueueTimer() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || (!controller->largerTextOn && !controller->voiceOn) || controller->readingSuspended) return;
    bool pending = false;
    {
        std::unique_lock<platform::CriticalSection> lock(controller->eventQueueLock, std::try_to_lock);
        if (!lock.owns_lock()) return;
        pending = !controller->eventQueue.empty();
    }
    if (pending && !controller->readingSuspended) ProcessEventQueue();
}

namespace {

// Takes the newest entry of the event queue and drops the older ones; false when none was taken
// (the queue empty or its lock busy).
bool TakeNewestEntry(ScreenFeatureController& c, QueuedElement& entry) {
    std::unique_lock<platform::CriticalSection> lock(c.eventQueueLock, std::try_to_lock);
    if (!lock.owns_lock() || c.eventQueue.empty()) return false;
    entry = c.eventQueue.back();
    // An empty queue of its own takes the drained storage: the shared spare queue would be
    // touched under two different locks.
    std::deque<QueuedElement>().swap(c.eventQueue);
    return true;
}

// A focus change came while a reading was composed: the focus that reading is about has moved on
// (a browser focuses its page, then the page's first link, a few milliseconds apart). A newer
// value or state change of the focused element (which carries the focus context too) reads that
// change alone: it does not stand in for the reading of the element.
bool FocusMovedOn(ScreenFeatureController& c) {
    std::lock_guard<platform::CriticalSection> lock(c.eventQueueLock);
    return !c.eventQueue.empty() && c.eventQueue.back().kind == kFocusContext;
}

// The deadline of the reading under way, for CutShortReadingUnderWay on the handlers' threads.
// `overtaken` stays set for the rest of that reading: a newer entry queued after the focus (a state
// change of the new focus) must not let the cut reading's partial text be spoken.
struct ReadingUnderWay {
    std::mutex mutex;
    platform::CallDeadline* deadline = nullptr;
    bool overtaken = false;
};
ReadingUnderWay underWay;

class UnderWay {
public:
    explicit UnderWay(platform::CallDeadline& deadline) {
        std::lock_guard<std::mutex> lock(underWay.mutex);
        underWay.deadline = &deadline;
        underWay.overtaken = false;
    }
    ~UnderWay() {
        std::lock_guard<std::mutex> lock(underWay.mutex);
        underWay.deadline = nullptr;
        underWay.overtaken = false;
    }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
    static bool overtaken() {
        std::lock_guard<std::mutex> lock(underWay.mutex);
        return underWay.overtaken;
    }
};

bool Overtaken(ScreenFeatureController& c) { return UnderWay::overtaken() || FocusMovedOn(c); }

// The queued element, its snapshot taken again when the one taken as its event was routed lacks
// the control type: the application was too busy to answer then (laying out thousands of rows),
// and the reading, which waits longer, would otherwise read it as an element of no known kind.
platform::ElementPtr WithSnapshot(const platform::ElementPtr& element, const platform::CacheRequest* cache) {
    if (!cache || element->cachedControlType().ok()) return element;
    auto fresh = element->buildUpdatedCache(*cache);
    return fresh.ok() && fresh.value() ? fresh.value() : element;
}

// A focus reading that lost calls to its program's silence (busy right after it told the gain, on a
// loaded machine) is made again once the program answers, at most this many times, before what it
// has is told: read at once, the control would lack its name or role, or not be read.
constexpr int kUnansweredTries = 2;
// How long a reading made again waits for its program to answer (busy for seconds as it takes the
// focus, on a loaded machine, as long as the routing of its gain waits for it); a newer focus ends
// the wait.
constexpr auto kAnswerWait = std::chrono::milliseconds(10000);

// Queues the entry again for a reading made once more, unless anything newer is queued (a newer
// focus or change stands in for it) or its tries are spent.
bool QueueAgainUnanswered(ScreenFeatureController& c, const QueuedElement& entry) {
    if (!(entry.kind & kFocusContext) || entry.unansweredTries >= kUnansweredTries) return false;
    std::lock_guard<platform::CriticalSection> lock(c.eventQueueLock);
    if (!c.eventQueue.empty()) return false;
    QueuedElement again = entry;
    ++again.unansweredTries;
    c.eventQueue.push_back(std::move(again));
    return true;
}

// Asks the element's program again and again (each call with the short timeout of a program that
// did not answer) until it answers, the wait is over, or a newer entry comes; true when it answered.
bool WaitForAnswer(ScreenFeatureController& c, const platform::ElementPtr& element) {
    platform::CallDeadline deadline(kAnswerWait);
    const UnderWay underWayNow(deadline);
    const auto objects = c.GetAutomationObjects();
    if (!objects.cacheRequest) return false;
    while (!deadline.expired() && !Overtaken(c)) {
        const auto asked = std::chrono::steady_clock::now();
        auto fresh = element->buildUpdatedCache(*objects.cacheRequest);
        if (fresh.failed() && fresh.error() != platform::CallError::Timeout) return false;  // gone
        if (fresh.ok() && fresh.value() && fresh.value()->cachedControlType().ok()) return true;
        // A call refused at once (no time left to it) is not asked again at once.
        if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(50))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Reads one entry. False when a newer focus entry overtook it before anything was shown or said,
// or when it was queued again because its program did not answer: nothing of it is told and nothing
// is remembered, so the newer entry is read as the first one of its window and container.
bool ReadEntry(ScreenFeatureController& c, const QueuedElement& entry) {
    const platform::ElementPtr& queued = entry.element;
    std::int32_t kind = entry.kind;
    // A failure inside the reading ends this run; the locks and references are scoped to it.
    try {
        // Made again: once its program answers. A program that did not answer in the wait is taken for
        // hung, and what this reading learns is told.
        bool mayTryAgain = true;
        if (entry.unansweredTries > 0) {
            mayTryAgain = WaitForAnswer(c, queued);
            if (Overtaken(c)) return false;
        }
        platform::CallDeadline deadline(kReadingBudget, kReadingUnanswered, true);
        const UnderWay underWayNow(deadline);
        // One picture of the application: the walks below climb the same objects more than once.
        const platform::ReadScope scope;
        const auto objects = c.GetAutomationObjects();
        const platform::CacheRequest* cache = objects.cacheRequest.get();
        const platform::TreeWalkerPtr& raw = objects.rawViewWalker;
        const platform::ElementPtr element = WithSnapshot(queued, cache);
        ElementAutomation compare{objects.automation, objects.rootElement, objects.windowWalker, objects.cacheRequest};

        // The focus context: a new top-level window. Looked up after the element's own pieces, which
        // are said in any case: when the application is slow, the reading's budget goes to them first.
        platform::ElementPtr top;
        bool newWindow = false;
        bool focusIsWindow = false;
        const auto findTop = [&] {
            if (!(kind & kFocusContext)) return;
            top = c.FindTopLevelElement(objects.windowWalker, element);
            if (top) {
                newWindow = !(lastTopLevelWindow && SameElement(compare, lastTopLevelWindow, top));
                if (newWindow) focusIsWindow = SameElement(compare, element, top);
            }
        };
        // Remembered once the entry was read, also when the reading ends early.
        struct StoreTop {
            std::int32_t kind;
            platform::ElementPtr& top;
            bool read = true;
            ~StoreTop() {
                // A window not found (its application slow to answer) leaves the last one known:
                // the next focus in it is no new window.
                if (read && (kind & kFocusContext) && top) lastTopLevelWindow = top;
            }
        } storeTop{kind, top};

        platform::ControlTypeId controlType = -1;
        OndixElementRef wrapper = Wrap(element, raw, cache, &controlType);
        // Not even what the object is learnt: the rest of its calls would go unanswered too.
        if (controlType < 0 && mayTryAgain && deadline.anyUnanswered() && !Overtaken(c) &&
            QueueAgainUnanswered(c, entry)) {
            storeTop.read = false;
            return false;
        }
        if (!wrapper) {
            findTop();
            return true;
        }

        // The name.
        const std::wstring label = wrapper->GetLabel(raw, cache);
        const std::wstring value = wrapper->GetSpokenValue(raw, cache);
        std::wstring nameText;
        if (kind & kValueOnly)
            nameText = value;
        else if (label != value)
            nameText = ComposeLabelAndValue(label, value);
        else
            nameText = label.empty() ? wrapper->GetPrecedingLabel(raw, cache) : label;
        const bool nameWasEmpty = nameText.empty();

        // Recognition stands in for a missing name of a picture button, or adds to an image's.
        if (c.useOcrForFocus &&
            (wrapper->recogniseImage || controlType == ct::Image || (controlType == ct::Button && nameWasEmpty))) {
            if (!nameText.empty()) nameText += L" ";
            nameText += RecognizeElement(element);
        }
        std::wstring nameCopy = nameText;
        const std::wstring trimmedName = Trim(nameCopy, kTrimWhitespace);
        // Overtaken already: the rest of the reading is not worth its calls.
        if (Overtaken(c)) {
            storeTop.read = false;
            return false;
        }

        // The details.
        std::wstring roleText, extraText;
        LevelReading level;
        bool enabled = true;
        // Role and state come before the position and the level, which may take more calls.
        const bool details = !(kind & (kNameOnly | kValueOnly));
        std::wstring stateText;
        if (!(kind & kNameOnly)) {
            roleText = wrapper->GetRole();
            enabled = wrapper->IsEnabled();
            if (details && SpeaksReading(c, kReadFocus)) stateText = wrapper->GetStateText();
            extraText = ComposeExtraText(*wrapper, raw, cache);
            level = ComposeLevel(*wrapper, raw, cache);
            if (level.first) kind |= kLevelFirst;
        }
        findTop();

        // The spoken text, composed before anything is told. Whether it is spoken is asked after the
        // calls above, which may have waited while the program closed.
        const bool speaks = SpeaksReading(c, kReadFocus);
        std::wstring spoken;
        platform::ElementPtr container;
        if (speaks) {
            const bool context = (kind & kFocusContext) && !(kind & kNameOnly);
            // A nameless box that took the focus itself (a terminal that exposes no text) has only
            // its role to tell: its window is told with it, new or not.
            const bool onlyItsWindow = controlType == ct::Pane && trimmedName.empty();
            if (context && top && (newWindow || onlyItsWindow)) {
                if (!focusIsWindow && controlType != ct::MenuItem) {
                    // An unnamed window without a role adds nothing, not a lone separator.
                    const std::wstring window = WindowText(top, raw, cache);
                    if (!window.empty()) spoken += window + L", ";
                }
                std::wstring labelCopy = label;
                AppendDialogTexts(spoken, top, element, controlType, Trim(labelCopy, kTrimWhitespace), objects);
            }
            if (context) {
                container = wrapper->FindContainer(objects.controlViewWalker, cache, top);
                if (container) {
                    const bool newContainer = !(lastContainer && SameElement(compare, lastContainer, container)) &&
                                              !(lastFocusRead && SameElement(compare, lastFocusRead, container));
                    const platform::ControlTypeId containerType = CachedTypeOr(container, -1);
                    if (newContainer && !(top && SameElement(compare, container, top)) && containerType != ct::Menu &&
                        containerType != ct::MenuItem && raw) {
                        std::wstring ancestors = DescribeAncestors(raw, cache, container, element);
                        if (!ancestors.empty()) {
                            AppendPiece(spoken, ancestors);
                            spoken += L", ";
                        }
                    }
                }
            }
            if (details) {
                if ((kind & kLevelFirst) && !level.text.empty()) spoken += level.text + L", ";
                if ((kind & kStateFirst) && !stateText.empty()) spoken += stateText + L", ";
            }
            if (!trimmedName.empty()) spoken += nameText;
            if (details) {
                AppendPiece(spoken, roleText);
                if (!(kind & kStateFirst)) AppendPiece(spoken, stateText);
                if (!enabled) AppendPiece(spoken, UnavailableText());
                const std::wstring help = wrapper->GetHelpText();
                if (help != trimmedName) AppendPiece(spoken, help);
                if (!(kind & kNoExtra)) AppendPiece(spoken, extraText);
                if (!(kind & kLevelFirst)) AppendPiece(spoken, level.text);
            }
        }

        if (Overtaken(c)) {
            storeTop.read = false;
            return false;
        }
        if (mayTryAgain && deadline.anyUnanswered() && QueueAgainUnanswered(c, entry)) {
            storeTop.read = false;
            return false;
        }

        // Large print.
        if (ShowsReading(c, kReadFocus)) {
            OndixLargerText* window = c.largerText;
            std::wstring shown = trimmedName;
            std::wstring secondary = ComposeSecondary(extraText, (kind & kNameOnly) ? std::wstring() : level.text);
            if (trimmedName.empty() && secondary.empty() && wrapper->elementKind == kKindNone) {
                if (window) window->ResetContent();
            } else {
                if (trimmedName.empty() && wrapper->elementKind != kPane) shown = L" ";
                c.ShowLargerText(shown, wrapper->elementKind, -1, secondary, enabled, false);
            }
        }

        // Speech.
        if (container) lastContainer = container;
        if (kind & kFocusContext) lastFocusRead = element;
        if (speaks && !spoken.empty() && !RepeatsLastValue(kind, spoken)) {
            SpeakReading(c, spoken);
            lastReading = {spoken, std::chrono::steady_clock::now()};
        }
        StoreTreeMemory(level);
    } catch (...) {
        // The element went away or the reading failed: the next tick reads again.
    }
    return true;
}

// Readings overtaken one after another give way this many times in one run at most; the next tick
// goes on.
constexpr int kMaxOvertaken = 8;

}  // namespace

void CutShortReadingUnderWay() {
    std::lock_guard<std::mutex> lock(underWay.mutex);
    if (!underWay.deadline) return;
    underWay.overtaken = true;
    underWay.deadline->expire();
}

void ProcessEventQueue() {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    ScreenFeatureController& c = *controller;
    std::unique_lock<platform::CriticalSection> gate(c.eventQueueGate, std::try_to_lock);
    if (!gate.owns_lock()) return;
    // An overtaken reading gives way to the newer entry at once, in this run: the tick its push
    // asked for found the gate busy.
    for (int round = 0; round <= kMaxOvertaken; ++round) {
        QueuedElement entry;
        if (!TakeNewestEntry(c, entry) || !entry.element) return;
        if (ReadEntry(c, entry)) return;
    }
}
