// The screen-feature controller: the one object that owns the screen features (pointer highlight,
// larger text, magnifier, voice) and the state they share with the screen reader: the feature
// switches, the program-key settings, the windows and engines that do the work, the element queues
// through which event handlers hand elements to the reader, the locks and timers of that hand-over,
// the four worker threads (UI Automation, WinEvent, keyboard hook, mouse hook) and the recognition
// entry points of OndixHelper.
//
// One controller per process: GetInstance builds it (start-up, GUI thread) and Close shuts it down
// (GUI thread). Everything running on other threads (hook procedures, timer ticks, event handlers)
// reaches it through Published(), which is set before any of the controller's threads or timers
// can run, and does nothing while it is null.
//
// Flags shared by many threads are atomic; no lock orders them among themselves. The three pointer
// requests are written under pointerLock, dragRequested under dragLock, the queues under their
// queue locks. Window work is done on the GUI thread: the switches queue it there when they run on
// another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/gdicmn.h>

#include "OndixHelper/OndixHelperApi.h"
#include "features/common/WorkerThread.h"
#include "platform/automation/automation.h"
#include "platform/core/sync.h"
#include "platform/core/timer_queue.h"
#include "platform/screen/windows.h"
#include "platform/automation/win_events.h"
#include "reader/speech/SpeechCallbacks.h"

class OndixCaret;
class OndixCursor;
class OndixHelperLibrary;
class OndixLargerText;
class OndixMagnifier;
class OndixSpeech;

// An element handed to the reader with the kind of event that brought it.
struct QueuedElement {
    platform::ElementPtr element;
    std::int32_t kind = 0;
    int toldCaret = -1;  // the caret offset a caret event told; -1: none
    int unansweredTries = 0;  // readings of it given up because its program did not answer
};

// A timer-queue timer with the queue of its own it runs on.
struct QueueTimer {
    platform::TimerQueueHandle queue = 0;
    std::atomic<platform::TimerHandle> timer{0};
};
// The period of the reader timers, in milliseconds, while they have work (asleep without).
constexpr std::uint32_t kReaderTickMs = 16;
// The period of the window-follow timer while a drag moves a window (asleep without).
constexpr std::uint32_t kFollowTickMs = 16;

// The library handle of OndixHelper; the speech engine binds its speech functions from it. Null
// while the library is not loaded.
extern std::atomic<OndixHelperLibrary*> platformLibraryModule;

class ScreenFeatureController {
public:
    // ---- life cycle ----------------------------------------------------------------------------

    // The controller, built on the first call (start-up, GUI thread). When the build throws an int,
    // nothing is published and the int is thrown on.
    static ScreenFeatureController* GetInstance();
    // The published controller, or null; never builds one. For every thread.
    static ScreenFeatureController* Published();

    // The shut-down (GUI thread, once): flags off (settings untouched), every timer and worker
    // thread ended first, then the speech engine, OndixHelper, the magnifier host and the windows.
    // The object itself stays, and stays published.
    void Close();

    ScreenFeatureController(const ScreenFeatureController&) = delete;
    ScreenFeatureController& operator=(const ScreenFeatureController&) = delete;

    // ---- feature switches and settings (the caller sets the feature's flag first) ------------------

    void HighlightOn(bool persist, bool indicate);
    void HighlightOff(bool indicate);
    void LargerTextOn(bool persist, bool indicate);
    void LargerTextOff(bool indicate);
    void MagnifierOn(std::int32_t type, bool persist, bool indicate);  // type 0 lens, 1 full screen
    void MagnifierOff(bool indicate);
    void VoiceOn(bool atStart, bool persist, bool indicate);  // atStart: the WinEvent thread's start
    void VoiceOff(bool silent, bool indicate);                // silent: the session reset only

    void SetPointerHighlightColour(wxColour colour);
    void SetCaretHighlightColour(wxColour colour);
    void SetLargerTextFont(wxFont font);
    void SetMagnifierBorderColour(wxColour colour);
    void SetSpeechRate(std::int32_t value);    // 0-100, applied and announced, not stored
    void SetSpeechPitch(std::int32_t value);
    void SetSpeechVolume(std::int32_t value);

    // Builds a speech engine when there is none, then applies the speech settings.
    void RecreateSpeech();
    // Says on the screen that speech cannot be heard (no sound output).
    void ShowNoSound();
    // Configures the engine from /Reader (language, device, voice, rate, pitch, volume, sign-in
    // desktop) and starts its send pump.
    void ApplySpeechSettings();

    // ---- reading and display requests -----------------------------------------------------------

    // Queue a text on the speech engine (what plays goes on); its callbacks become the engine's
    // current ones. Both clear keepNotice.
    void Speak(std::wstring text);
    void SpeakWithCallbacks(std::wstring text, SpeechEndCallback onEnd, SpeechRangeCallback onRange,
                            SpeechStopCallback onStop);
    // Shows a text in the larger-text window; with `typing` set and the same typing content shown,
    // only the caret moves.
    void ShowLargerText(std::wstring text, std::int32_t kind, std::int32_t caret,
                        std::wstring secondaryText, bool enabled, bool typing);
    void StartCaretTracking();
    void AnnounceTime();
    void AnnounceDate();
    // The top-level window element above `element` (a modal window, or the element right below the
    // desktop root); null when none is found. `element` itself when it is the root.
    platform::ElementPtr FindTopLevelElement(const platform::TreeWalkerPtr& walker,
                                             const platform::ElementPtr& element);
    // Hands an element to the reader.
    void PushTextQueue(platform::ElementPtr element, std::int32_t kind, int toldCaret = -1);
    // Brings the text reader's next tick forward to now (after an entry was queued).
    void WakeTextReader();
    void PushEventQueue(platform::ElementPtr element, std::int32_t kind);
    // Wake the pointer reader after a pointer request was set, the window-follow timer after a drag
    // was asked for, and all three readers when an output was switched on (what waited is read).
    void WakePointerReader();
    void WakeWindowFollow();
    void WakeReaders();

    // Thread events 19-41, run by the dispatcher on the GUI thread.
    void StartPointerHighlight();
    void StopPointerHighlight();
    void MovePointerHighlight(wxPoint point);
    void StopCaretHighlight();
    void ShowLargerTextWindow();
    void HideLargerTextWindow();
    void PlaceLargerText(wxPoint point);
    void NextLargerTextColours();
    void EnlargeLargerTextFont();
    void ReduceLargerTextFont();
    void ScrollLargerTextUp();
    void ScrollLargerTextDown();
    void StartMagnifier(std::int32_t type);
    void StopMagnifierHost();
    void RefreshMagnifierFilter();
    void CycleMagnifierPointer();
    void CycleMagnifierColour();
    void ZoomMagnifierIn();
    void ZoomMagnifierOut();
    void GrowMagnifierLens();
    void ShrinkMagnifierLens();

    // ---- screen text recognition ----------------------------------------------------------------

    std::wstring RecognizeText(const std::uint8_t* bytes, std::uint32_t count);
    web::json::value RecognizeTextJson(const std::uint8_t* bytes, std::uint32_t count);
    web::json::value GetOcrLanguages(std::uint32_t engine);

    // True while the reader's three timers exist (the reader runs).
    bool ReaderTimersExist() const;

    // ---- state ------------------------------------------------------------------------------------

    platform::WinEventHook winEventHook = 0;             // WinEvent thread only
    std::atomic<platform::NativeWindowHandle> caretEventWindow{0};
    std::set<std::uint32_t> pressedKeys;                 // keyboard-hook thread only
    std::atomic<bool> programKeyDown{false};
    std::atomic<bool> readingSuspended{false};
    std::atomic<bool> caretShownByTab{false};
    std::atomic<std::uint32_t> programKey{0};            // /Mon/key: 1 Caps Lock, 2 Insert, 4 pad Insert
    std::atomic<std::uint32_t> programKeyAction{0};      // /Mon/ondixKeyAction
    std::atomic<std::uint32_t> controlKeyAction{0};      // /Mon/controlKeyAction
    std::atomic<bool> closing{false};
    std::atomic<bool> pointerMoved{false};               // under pointerLock
    std::atomic<bool> dragRequested{false};              // under dragLock
    std::atomic<bool> pointerOcrRequested{false};        // under pointerLock
    std::atomic<bool> readAgain{false};                  // under pointerLock
    std::atomic<bool> highlightOn{false};
    std::atomic<bool> caretShownByProgramKey{false};
    std::atomic<bool> largerTextOn{false};
    std::atomic<bool> magnifierOn{false};
    std::atomic<bool> voiceOn{false};
    std::atomic<bool> useOcrForMouse{false};
    std::atomic<bool> useOcrForFocus{false};
    std::atomic<bool> keepNotice{false};
    std::atomic<std::int32_t> subtitleMode{0};
    std::atomic<std::int32_t> voiceMenuEntry{0};

    // The windows and engines. Set by the constructor, cleared by Close after every thread that
    // uses them has ended; `speech` may also be built later (RecreateSpeech).
    std::atomic<OndixCursor*> pointerHighlight{nullptr};
    std::atomic<OndixCaret*> caretHighlight{nullptr};
    std::atomic<OndixLargerText*> largerText{nullptr};
    std::atomic<OndixMagnifier*> magnifier{nullptr};   // not owned
    std::atomic<OndixSpeech*> speech{nullptr};         // may be null

    std::deque<QueuedElement> textQueue;   // under textQueueLock
    std::deque<QueuedElement> eventQueue;  // under eventQueueLock
    std::deque<QueuedElement> spareQueue;  // always empty

    platform::CriticalSection pointerLock;
    platform::CriticalSection readUnderPointerGate;
    platform::CriticalSection ocrUnderPointerGate;
    platform::CriticalSection eventQueueLock;
    platform::CriticalSection eventQueueGate;
    platform::CriticalSection textQueueLock;
    platform::CriticalSection textQueueGate;
    platform::CriticalSection dragLock;

    QueueTimer pointerReadingTimer;
    QueueTimer eventQueueTimer;
    QueueTimer textQueueTimer;
    QueueTimer followTimer;

    std::atomic<platform::ThreadId> automationThreadId{0};

    // UI Automation objects, made and released by the UI Automation thread; read from many
    // threads through AutomationObjects(), which hands out a consistent copy.
    struct AutomationObjects {
        std::shared_ptr<platform::Automation> automation;
        platform::ElementPtr rootElement;
        platform::TreeWalkerPtr rawViewWalker;
        platform::TreeWalkerPtr controlViewWalker;
        platform::TreeWalkerPtr contentViewWalker;
        platform::TreeWalkerPtr windowWalker;
        platform::CacheRequestPtr baseCacheRequest;
        platform::CacheRequestPtr cacheRequest;
    };
    AutomationObjects GetAutomationObjects() const;
    void SetAutomationObjects(AutomationObjects objects);

    WorkerThread winEventWorker;
    WorkerThread keyboardWorker;
    WorkerThread mouseWorker;
    WorkerThread automationWorker;

    // OndixHelper's recognition functions; null while the library or the export is missing.
    std::atomic<RecognizeImageFn> recognizeImage{nullptr};
    std::atomic<GetLanguagesFn> getLanguages{nullptr};

private:
    ScreenFeatureController();
    void StartWorkers();
    void ShowIndicator(std::int32_t state);
    void StopMagnifierUnderMutex();

    mutable std::mutex automationObjectsLock_;
    AutomationObjects automationObjects_;
    std::mutex speechBuildLock_;  // one engine built at a time
    std::atomic<platform::WindowHandle> pointerHighlightHandle_{0};  // for the lens's filter list
};
