#include "features/controller/WinEventThread.h"

#include <wx/app.h>

#include "features/common/GetNextMessage.h"
#include "features/common/TextCompare.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/magnifier/OndixMagnifier.h"
#include "features/common/RunAfterDelay.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/automation/automation.h"
#include "platform/core/desktop.h"
#include "platform/screen/windows.h"
#include "reader/readers/ReaderEventHandlers.h"
#include "reader/speech/OndixSpeech.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/ThreadEvents.h"

namespace {

constexpr std::int32_t kTextSelectionKind = 1;  // the reader treats it as a text-selection event
constexpr std::int32_t kReadCaretBit = 2;      // reading mode: caret and typing
const wchar_t kOverlayTitle[] = L"NVIDIA GeForce Overlay";
const wchar_t kRichEditClass[] = L"RICHEDIT50W";

// Switches on, without persisting and without the indicator, the features the settings mark as
// on, in the order magnifier, highlight, larger text, voice; each flag is set before its switch.
void SwitchOnStoredFeatures(ScreenFeatureController& controller) {
    controller.magnifierOn = GetMagnifierMode();
    if (controller.magnifierOn) controller.MagnifierOn(GetMagnifierType(), false, false);
    controller.highlightOn = GetHighlightMode();
    if (controller.highlightOn) controller.HighlightOn(false, false);
    controller.largerTextOn = GetTextMode();
    if (controller.largerTextOn) controller.LargerTextOn(false, false);
    controller.voiceOn = GetReaderMode();
    if (controller.voiceOn) controller.VoiceOn(true, false, false);
}

// A window was created or shown: one known overlay of another program lets the pointer through.
void OnWindowShown(platform::NativeWindowHandle window) {
    if (IsLogonDesktopMode()) return;
    auto windows = platform::windows();
    if (EqualsIgnoringCase(windows->windowTitle(window), kOverlayTitle)) windows->setClickThrough(window, true);
}

// The caret moved: a running magnifier follows its left edge at half its height, in 96-dpi
// coordinates. A hidden caret (no width or height) leaves the magnifier's caret point as it is.
void OnCaretMoved(platform::NativeWindowHandle window, std::int32_t childId) {
    auto caret = platform::automation()->legacyObjectFromEvent(window, platform::kObjectIdCaret, childId);
    if (caret.failed() || !caret.value()) return;
    auto location = caret.value()->location();
    if (location.failed()) return;
    const int left = static_cast<int>(location.value().left);
    const int top = static_cast<int>(location.value().top);
    const int width = static_cast<int>(location.value().width);
    const int height = static_cast<int>(location.value().height);
    if (width <= 0 || height <= 0) return;

    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || !controller->magnifierOn) return;
    OndixMagnifier* lens = controller->magnifier;
    if (!lens || !lens->IsActive()) return;
    int dpi = platform::desktop()->dpiForWindow(window);
    if (dpi <= 0) dpi = platform::kDefaultDpi;
    const float scale = static_cast<float>(dpi) / static_cast<float>(platform::kDefaultDpi);
    const int x = static_cast<int>(static_cast<float>(left) / scale);
    const int y = static_cast<int>(static_cast<float>(top) / scale) +
                  static_cast<int>(static_cast<float>(height) / scale) / 2;
    lens->SetCaretPoint(x, y);
}

// A text selection changed: the selection of a focused rich edit is handed to the reader when
// larger text or voice reads the caret.
void OnSelectionChanged(platform::NativeWindowHandle window, std::int32_t childId) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!window || !controller || childId != platform::kChildIdSelf) return;
    auto client = platform::automation()->legacyObjectFromEvent(window, platform::kObjectIdClient, childId);
    if (client.failed() || !client.value() || client.value()->childId() != platform::kChildIdSelf) return;

    ScreenFeatureController::AutomationObjects objects = controller->GetAutomationObjects();
    if (!objects.automation) return;
    auto found = objects.automation->elementFromHandle(window, objects.cacheRequest.get());
    if (found.failed() || !found.value()) return;
    platform::ElementPtr element = found.value();

    auto className = element->cachedClassName();
    if (className.failed()) className = element->getCurrent<std::wstring>(platform::property::ClassName);
    if (className.failed() || className.value() != kRichEditClass) return;  // letter case counts
    auto type = element->cachedControlType();
    if (type.failed() || type.value() != platform::controltype::Edit) return;
    auto focused = element->currentHasKeyboardFocus();
    if (focused.failed() || !focused.value()) return;

    OndixLargerText* text = controller->largerText;
    OndixSpeech* engine = controller->speech;
    const bool showsCaret = controller->largerTextOn && text && (text->readingMode & kReadCaretBit);
    const bool speaksCaret = controller->voiceOn && engine && (engine->readingMode & kReadCaretBit);
    if (showsCaret || speaksCaret) controller->PushTextQueue(std::move(element), kTextSelectionKind);
}

// The input desktop switched: when ours has the input again, the highlight and the magnifier run
// again (the magnifier not beside larger text); while another desktop has it they stop, their
// switches unchanged. On the sign-in desktop only the thread's desktop follows.
void OnDesktopSwitch() {
    const bool attached = platform::desktop()->attachThreadToInputDesktop();
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || IsLogonDesktopMode()) return;
    OndixCursor* cursor = controller->pointerHighlight;
    OndixMagnifier* lens = controller->magnifier;
    if (attached) {
        if (controller->highlightOn && cursor) cursor->Start();
        if (controller->magnifierOn && lens) lens->Start(GetMagnifierType());
        if (controller->largerTextOn && controller->magnifierOn) {
            controller->magnifierOn = false;
            SetMagnifierMode(0);
            if (lens) lens->StopHost();
        }
    } else {
        if (controller->magnifierOn && lens) lens->StopHost();
        if (controller->highlightOn && cursor) cursor->Stop();
    }
}

// Runs the work OnWinEvent queued; false for any other message.
bool HandleQueuedWork(const platform::Message& message) {
    if (message.window != 0) return false;
    const auto window = static_cast<platform::NativeWindowHandle>(message.wParam);
    const auto childId = static_cast<std::int32_t>(message.lParam);
    switch (message.message) {
    case WINEVENT_MSG_WINDOW_SHOWN: OnWindowShown(window); return true;
    case WINEVENT_MSG_CARET_MOVED: OnCaretMoved(window, childId); return true;
    case WINEVENT_MSG_SELECTION_CHANGED: OnSelectionChanged(window, childId); return true;
    case WINEVENT_MSG_DESKTOP_SWITCH: OnDesktopSwitch(); return true;
    default: return false;
    }
}

void QueueWork(std::uint32_t message, platform::NativeWindowHandle window = 0, std::int32_t childId = 0) {
    platform::postThreadMessage(platform::currentThreadId(), message, static_cast<std::uintptr_t>(window),
                                static_cast<std::intptr_t>(childId));
}

// A caret or selection event: its window is the one the caret highlight scrolls, and its work is
// queued.
void QueueCaretWork(std::uint32_t message, platform::NativeWindowHandle window, std::int32_t childId) {
    if (ScreenFeatureController* controller = ScreenFeatureController::Published())
        controller->caretEventWindow = window;
    QueueWork(message, window, childId);
}

}  // namespace

void OnWinEvent(platform::WinEventHook, std::uint32_t event, platform::NativeWindowHandle window,
                std::int32_t objectId, std::int32_t childId, std::uint32_t, std::uint32_t) {
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::PerMonitorAwareV2);
    switch (event) {
    case platform::winevent::ObjectCreate:
    case platform::winevent::ObjectShow:
        if (objectId == platform::kObjectIdWindow) QueueWork(WINEVENT_MSG_WINDOW_SHOWN, window);
        break;
    case platform::winevent::ObjectLocationChange:
        if (objectId == platform::kObjectIdCaret) QueueCaretWork(WINEVENT_MSG_CARET_MOVED, window, childId);
        break;
    case platform::winevent::ObjectTextSelectionChanged:
        if (objectId == platform::kObjectIdClient) QueueCaretWork(WINEVENT_MSG_SELECTION_CHANGED, window, childId);
        break;
    case platform::winevent::SystemDesktopSwitch:
        QueueWork(WINEVENT_MSG_DESKTOP_SWITCH);
        break;
    case platform::winevent::SystemForeground:
        NoteForegroundChange();
        break;
    default:
        break;
    }
}

int WinEventThread(WorkerThreadParam* param) {
    // Without the input desktop nothing is hooked and no feature is switched on.
    if (!platform::desktop()->attachThreadToInputDesktop()) return 0;
    ScreenFeatureController& controller = *param->owner;

    auto source = platform::winEvents();
    controller.winEventHook = source->setHook(platform::winevent::Min, platform::winevent::Max, OnWinEvent,
                                              platform::winevent::OutOfContext);

    SwitchOnStoredFeatures(controller);
    controller.useOcrForMouse = GetMonUseOcrForMouse();
    controller.useOcrForFocus = GetMonUseOcrForFocus();
    if (wxTheApp) QueueThreadEvent(CONDUCTOR_EVT_REFRESH_SCREEN_PANEL);
    if (IsLogonDesktopMode()) RunAfterDelay(1, OndixMagnifier::OnDelayedFilterRefresh);

    platform::Message message;
    while (!param->stopEvent->isSet()) {
        if (GetNextMessage(message) == 0) break;
        if (!HandleQueuedWork(message)) platform::dispatchMessage(message);
    }

    if (controller.winEventHook) source->unhook(controller.winEventHook);
    controller.winEventHook = 0;
    return 0;
}
