// State the screen reader's threads share: the handler objects of the UI Automation thread, the
// element the focus-bound handlers sit on, the ids of the custom item properties, the elements the
// reading workers remember between runs, and the reading test.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <chrono>
#include <mutex>

#include "platform/automation/automation.h"

class ScreenFeatureController;
class EventHandler;
class FocusHandler;
class PropertyHandler;
class StructureHandler;

// The handler objects made by the UI Automation thread; empty before it made them and after its
// teardown. A copy is handed out so that a handler can register the others without a lock held.
struct ReaderHandlers {
    std::shared_ptr<EventHandler> event;
    std::shared_ptr<FocusHandler> focus;
    std::shared_ptr<PropertyHandler> property;
    std::shared_ptr<StructureHandler> structure;
};
ReaderHandlers CurrentReaderHandlers();
void SetReaderHandlers(ReaderHandlers handlers);
// The structure handler alone (made again by the add-structure message).
void SetStructureHandler(std::shared_ptr<StructureHandler> handler);

// The ids of "ItemIndex" and "ItemCount"; 0 while not registered.
extern std::atomic<platform::PropertyId> itemIndexPropertyId;
extern std::atomic<platform::PropertyId> itemCountPropertyId;

// The element on which the focus-bound handlers are registered, and the lock under which they move.
// Only the focus handler, the reader timers' start and the teardown take the lock; no handler
// that the move removes ever takes it, so removing them while it is held cannot deadlock.
extern std::mutex focusMoveLock;
extern platform::ElementPtr focusEventElement;  // under focusMoveLock

// Tree memory shared by the focus and pointer readers.
extern std::atomic<platform::NativeWindowHandle> lastTreeWindow;
extern std::atomic<std::int32_t> lastTreeLevel;

// The focus reader's memory (touched only under eventQueueGate, and by the teardown).
extern platform::ElementPtr lastTopLevelWindow;
extern platform::ElementPtr lastContainer;
// The element the last focus reading was about: a container it was is not read again as the
// context of the next focus, inside it (a tab, then the first control of its page).
extern platform::ElementPtr lastFocusRead;

// How long one reading's calls into applications may wait for answers that do not come, and may
// take in all (platform::CallDeadline): past either, the calls fail at once and what was composed
// so far is spoken. A hung application holds the reader two seconds at most, while one that
// answers slowly (a loaded machine, a big list) is let finish its reading. The focus reading's
// calls wait as long as these leave (a patient deadline): an application busy for a second
// (laying out a list of thousands of rows after End) answers its name when it is back.
constexpr std::chrono::milliseconds kReadingUnanswered{2000};
constexpr std::chrono::milliseconds kReadingBudget{10000};

// Reading-mode bits.
constexpr std::int32_t kReadPointer = 1;
constexpr std::int32_t kReadCaret = 2;
constexpr std::int32_t kReadFocus = 4;

// The larger-text window shows readings of `bit` (it exists, larger text is on, its mode has the bit).
bool ShowsReading(ScreenFeatureController& controller, std::int32_t bit);
// The speech engine speaks readings of `bit`.
bool SpeaksReading(ScreenFeatureController& controller, std::int32_t bit);
// Either of them.
inline bool WantsReading(ScreenFeatureController& controller, std::int32_t bit) {
    return ShowsReading(controller, bit) || SpeaksReading(controller, bit);
}

// Forgets the focus-bound element and the workers' remembered elements (the teardown).
void ReleaseReaderMemory();

// Hands a reading to the speech engine: with `stopFirst`, stops what plays unless the voice-on
// notice is to be kept; then speaks `text` without its characters that are no text
// (WithoutNonTextCharacters). A text of nothing else is not spoken (and stops nothing);
// a text of blanks that had no such characters is spoken as it is (a typed blank).
void SpeakReading(ScreenFeatureController& controller, const std::wstring& text, bool stopFirst = true);
// Records a reading in the test trace as "speak <monotonic microseconds> <text>" (StepTrace.h).
void TraceSpoken(const std::wstring& text);
// Test seam: called with every text a reader hands to the speech engine, once the engine holds it
// (empty: none).
void SetSpokenReadingObserver(std::function<void(const std::wstring&)> observer);
