// The controller's life: construction, publication, the start of its threads and the shut-down.
#include "features/controller/ScreenFeatureController.h"

#include <utility>

#include "features/input/KeyboardHook.h"
#include "features/input/MouseHook.h"
#include "features/highlight/OndixCaret.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/controller/WinEventThread.h"
#include "reader/readers/AutomationThread.h"
#include "reader/speech/OndixHelperLibrary.h"
#include "reader/speech/OndixSpeech.h"
#include "platform/core/work_timer.h"
#include "platform/screen/windows.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

std::atomic<OndixHelperLibrary*> platformLibraryModule{nullptr};

namespace {

std::atomic<ScreenFeatureController*> published{nullptr};
std::mutex buildLock;  // one build at a time

constexpr std::uint32_t kPeriodicFlags = platform::WT_EXECUTELONGFUNCTION |
                                         platform::WT_TRANSFER_IMPERSONATION |
                                         platform::WT_EXECUTEINUITHREAD;  // 0x112

// Deletes a timer and its queue, each waiting for a running tick.
void DeleteQueueTimer(platform::TimerQueues& timers, QueueTimer& record) {
    platform::TimerHandle timer = record.timer.exchange(0);
    if (timer) timers.deleteTimer(record.queue, timer, true);
    if (record.queue) timers.deleteQueue(record.queue, true);
    record.queue = 0;
}

}  // namespace

ScreenFeatureController* ScreenFeatureController::GetInstance() {
    if (ScreenFeatureController* controller = published.load()) return controller;
    std::lock_guard<std::mutex> guard(buildLock);
    if (ScreenFeatureController* controller = published.load()) return controller;
    // An int thrown by the construction reaches the caller; nothing is published then.
    auto* controller = new ScreenFeatureController();
    // Published before any worker starts: a thread that switches a stored feature on at once must
    // find the controller, or the feature would be marked on and never run.
    published.store(controller);
    controller->StartWorkers();
    return controller;
}

ScreenFeatureController* ScreenFeatureController::Published() { return published.load(); }

ScreenFeatureController::ScreenFeatureController() {
    programKey = static_cast<std::uint32_t>(GetMonKey());
    programKeyAction = static_cast<std::uint32_t>(GetMonOndixKeyAction());
    controlKeyAction = static_cast<std::uint32_t>(GetMonControlKeyAction());

    OndixMagnifier* lens = OndixMagnifier::GetInstance();
    lens->LoadSettings();
    magnifier = lens;

    auto* cursor = new OndixCursor(wxDefaultPosition, wxSize(240, 240));
    cursor->LoadSettings();
    cursor->Hide();
    pointerHighlight = cursor;

    auto* caret = new OndixCaret(wxDefaultPosition, wxSize(240, 240));
    caret->LoadSettings();
    caret->Hide();
    caretHighlight = caret;

    auto* text = new OndixLargerText(wxDefaultPosition, wxSize(0, 0));
    text->Hide();
    largerText = text;

    // What the magnifier needs of the controller: the highlight window it leaves out of the lens
    // and the state of its switch.
    pointerHighlightHandle_ = platform::windows()->handleOfToolkitWindow(cursor->GetHandle());
    OndixMagnifier::Hooks hooks;
    hooks.pointerHighlightWindow = [this] { return pointerHighlightHandle_.load(); };
    hooks.magnifierSwitchOn = [] {
        ScreenFeatureController* controller = Published();
        return controller && controller->magnifierOn;
    };
    lens->SetHooks(std::move(hooks));

    auto timers = platform::timerQueues();
    pointerReadingTimer.queue = timers->createQueue();
    eventQueueTimer.queue = timers->createQueue();
    textQueueTimer.queue = timers->createQueue();
    followTimer.queue = timers->createQueue();
    // Asleep until a drag asks for a move (WakeWindowFollow).
    platform::startWorkTimer(timers, followTimer.queue, followTimer.timer, platform::TimerCallback(OnWindowFollowTimer),
                             [this] { return dragRequested.load(); }, kFollowTickMs, kPeriodicFlags);

    std::unique_ptr<OndixHelperLibrary> library = OndixHelperLibrary::Load();
    if (library) {
        recognizeImage = library->recognizeImage;
        getLanguages = library->getLanguages;
        platformLibraryModule = library.release();
    }

    try {
        speech = new OndixSpeech(platformLibraryModule.load());
    } catch (int) {
        speech = nullptr;  // no speech: reading stays silent, nothing is reported
    }
    if (speech) ApplySpeechSettings();

    subtitleMode = GetMonSubtitleMode();
}

void ScreenFeatureController::StartWorkers() {
    automationWorker.Start(AutomationThread, this);
    winEventWorker.Start(WinEventThread, this);
    keyboardWorker.Start(KeyboardHookThread, this);
    mouseWorker.Start(MouseHookThread, nullptr);
}

void ScreenFeatureController::Close() {
    // The stored feature states stay as they are, so the next start switches the same ones on.
    closing = true;
    largerTextOn = false;
    magnifierOn = false;
    voiceOn = false;

    auto timers = platform::timerQueues();
    DeleteQueueTimer(*timers, followTimer);

    automationWorker.Stop();  // deletes the reader timers and releases the queued elements
    for (QueueTimer* reader : {&textQueueTimer, &eventQueueTimer, &pointerReadingTimer})
        DeleteQueueTimer(*timers, *reader);

    mouseWorker.Stop();
    keyboardWorker.Stop();
    winEventWorker.Stop();

    // Only now, with no thread or timer left that could use them, do the engines and windows go.
    if (OndixSpeech* engine = speech.exchange(nullptr)) {
        engine->Close();
        delete engine;
    }

    recognizeImage = nullptr;
    getLanguages = nullptr;
    if (OndixHelperLibrary* library = platformLibraryModule.exchange(nullptr)) {
        library->Unload();
        delete library;
    }

    // Stops magnifying and ends the host thread, which is not waited for.
    if (OndixMagnifier* lens = magnifier.load()) lens->Shutdown();

    if (OndixLargerText* text = largerText.exchange(nullptr)) {
        text->Stop();
        text->closing = true;
        platform::TimerQueueHandle queue = text->timerQueue;
        text->followTimer = 0;
        text->timerQueue = 0;
        if (queue) timers->deleteQueue(queue, true);
        text->Close();
    }

    if (OndixCaret* caret = caretHighlight.exchange(nullptr)) {
        caret->Stop();
        platform::TimerQueueHandle queue = caret->timerQueue;
        caret->timerQueue = 0;
        if (queue) timers->deleteQueue(queue, true);
        caret->Close();
    }

    pointerHighlightHandle_ = 0;
    if (OndixCursor* cursor = pointerHighlight.exchange(nullptr)) {
        cursor->Stop();
        cursor->closing = true;
        platform::TimerQueueHandle queue = cursor->timerQueue;
        cursor->timerQueue = 0;
        if (queue) timers->deleteQueue(queue, true);
        cursor->Close();
    }
    // The critical sections live as long as the controller object, which is never freed.
}

bool ScreenFeatureController::ReaderTimersExist() const {
    return pointerReadingTimer.timer.load() && eventQueueTimer.timer.load() && textQueueTimer.timer.load();
}

ScreenFeatureController::AutomationObjects ScreenFeatureController::GetAutomationObjects() const {
    std::lock_guard<std::mutex> guard(automationObjectsLock_);
    return automationObjects_;
}

void ScreenFeatureController::SetAutomationObjects(AutomationObjects objects) {
    AutomationObjects old;
    {
        std::lock_guard<std::mutex> guard(automationObjectsLock_);
        old = std::exchange(automationObjects_, std::move(objects));
    }
    // `old` is released here, outside the lock.
}
