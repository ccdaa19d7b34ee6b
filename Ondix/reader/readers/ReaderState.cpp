#include "reader/readers/ReaderState.h"

#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "reader/readers/ReaderEventHandlers.h"
#include "reader/speech/OndixSpeech.h"
#include "reader/speech/SpeechMarkup.h"
#include "platform/core/utf8.h"
#include "shell/app/StepTrace.h"

#include <chrono>

namespace {
std::mutex handlersLock;
ReaderHandlers handlers;
}  // namespace

std::atomic<platform::PropertyId> itemIndexPropertyId{0};
std::atomic<platform::PropertyId> itemCountPropertyId{0};
std::mutex focusMoveLock;
platform::ElementPtr focusEventElement;
std::atomic<platform::NativeWindowHandle> lastTreeWindow{0};
std::atomic<std::int32_t> lastTreeLevel{-1};
platform::ElementPtr lastTopLevelWindow;
platform::ElementPtr lastContainer;
platform::ElementPtr lastFocusRead;

ReaderHandlers CurrentReaderHandlers() {
    std::lock_guard<std::mutex> guard(handlersLock);
    return handlers;
}

void SetReaderHandlers(ReaderHandlers value) {
    std::lock_guard<std::mutex> guard(handlersLock);
    handlers = std::move(value);
}

void SetStructureHandler(std::shared_ptr<StructureHandler> handler) {
    std::lock_guard<std::mutex> guard(handlersLock);
    handlers.structure = std::move(handler);
}

bool ShowsReading(ScreenFeatureController& controller, std::int32_t bit) {
    OndixLargerText* window = controller.largerText;
    return controller.largerTextOn && window && (window->readingMode & bit) != 0;
}

bool SpeaksReading(ScreenFeatureController& controller, std::int32_t bit) {
    OndixSpeech* engine = controller.speech;
    return controller.voiceOn && engine && (engine->readingMode & bit) != 0;
}

void ReleaseReaderMemory() {
    {
        std::lock_guard<std::mutex> guard(focusMoveLock);
        focusEventElement.reset();
    }
    lastTopLevelWindow.reset();
    lastContainer.reset();
    lastFocusRead.reset();
}

namespace {
std::mutex observerLock;
std::function<void(const std::wstring&)> spokenObserver;
}  // namespace

void SetSpokenReadingObserver(std::function<void(const std::wstring&)> observer) {
    std::lock_guard<std::mutex> guard(observerLock);
    spokenObserver = std::move(observer);
}

void TraceSpoken(const std::wstring& text) {
    // The monotonic clock in microseconds, the clock the tests' own time stamps use; one line per
    // reading, so its line breaks become blanks.
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    std::string line = platform::toUtf8(text);
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    TraceStep("speak " + std::to_string(now.count()) + " " + line);
}

void SpeakReading(ScreenFeatureController& controller, const std::wstring& reading, bool stopFirst) {
    // Characters that are no text (a web page's object replacement characters) are never spoken; a
    // reading of nothing else is no reading.
    const std::wstring text = WithoutNonTextCharacters(reading);
    if (text != reading && text.find_first_not_of(kTrimWhitespace) == std::wstring::npos) return;
    OndixSpeech* engine = controller.speech;
    if (stopFirst && engine && !controller.keepNotice) engine->Stop(false);
    TraceSpoken(text);
    controller.Speak(text);
    // Told once the engine holds the text: whoever speaks next queues behind it and keeps the
    // callbacks it gave.
    std::lock_guard<std::mutex> guard(observerLock);
    if (spokenObserver) spokenObserver(text);
}
