/*
 * Keeps the pointer highlight centred on the mouse and refreshes the magnifier's filter list after
 * display changes. LoadSettings makes the timer queue that Start and Stop use, so it comes first.
 * While the highlight is shown, each timer step reads the pointer position, settles the stacking
 * order against the magnifier and then moves the window. Steps reach the window through the
 * published controller and end early when it is gone.
 */
#include "features/highlight/OndixCursor.h"

#include <optional>
#include <system_error>

#include <wx/event.h>

#include "features/magnifier/OndixMagnifier.h"
#include "features/common/RunAfterDelay.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/desktop.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"
#include "shell/config/ConfigKeys.h"

namespace {

constexpr std::uint32_t kFollowFlags = 274;  // long function, transfer impersonation, 2
constexpr int kHalfWindow = 120;            // the 240 x 240 window is centred on the pointer

}  // namespace

void OndixCursor::LoadSettings() {
    LoadHighlightSettings(GetHighlightCursorOpacity(), wxColour(255, 255, 0), GetHighlightCursorSize(),
                          GetHighlightCursorWidth(), GetHighlightCursorShape(), GetHighlightCursorColor());
    timerQueue = platform::timerQueues()->createQueue();
    Bind(wxEVT_DISPLAY_CHANGED, &OndixCursor::OnDisplayChanged, this);
}

void OndixCursor::Start() {
    if (!ScreenFeatureController::Published()) return;
    // StopWithTimer takes the same lock, so the shown check, the timer's creation and the showing
    // cannot interleave with a stop.
    std::lock_guard<std::mutex> guard(stateLock);
    if (IsHighlightShown()) return;
    // With a start delay of 0 the first step may run before ShowHighlight has marked the window
    // shown; it then returns early and a step 16 ms later takes over.
    followTimer = platform::timerQueues()->createTimer(timerQueue, platform::TimerCallback(OnPointerHighlightTimer),
                                                       0, 16, kFollowFlags);
    ShowHighlight();
}

void OndixCursor::Stop() {
    if (!ScreenFeatureController::Published()) return;
    StopWithTimer(timerQueue, followTimer);
}

void OndixCursor::CentreOn(wxPoint point) {
    // The empty size keeps the current one. A pointer at (119, 300) gives the corner (-1, 180).
    PlaceHighlight(wxPoint(point.x - kHalfWindow, point.y - kHalfWindow), std::nullopt);
}

void OndixCursor::KeepAboveOtherWindows(OndixMagnifier* magnifier) {
    if (magnifier && magnifier->IsActive()) return;
    const platform::WindowHandle handle = NativeHandle();
    if (!handle) return;
    auto windows = platform::windows();
    if (!windows->isTopOfStack(handle)) windows->raise(handle);
}

void OndixCursor::OnDisplayChanged(wxDisplayChangedEvent& event) {
    event.Skip();
    try {
        RunAfterDelay(1, OnDisplayChangeFilterRefresh);
    } catch (const std::system_error&) {
        // No thread to wait on: this refresh is lost; an exception must not leave an event handler.
    }
}

void OnPointerHighlightTimer() {
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::Unaware);
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    OndixCursor* cursor = controller->pointerHighlight;
    // Deleting the timer does not wait for a running step, so a step can still arrive here after
    // Stop or during shut-down.
    if (!cursor || cursor->closing || !cursor->IsHighlightShown()) return;

    platform::Point pointer;
    if (!platform::screen()->cursorPosition(pointer)) return;  // the next step tries again

    OndixMagnifier* lens = controller->magnifier;
    if (!lens) return;
    cursor->KeepAboveOtherWindows(lens);
    cursor->CentreOn(wxPoint(pointer.x, pointer.y));
}

void OnDisplayChangeFilterRefresh() {
    for (int i = 0; i < 3; ++i) {
        // Looked up again on each pass, so a controller withdrawn between refreshes ends the loop.
        ScreenFeatureController* controller = ScreenFeatureController::Published();
        if (!controller) return;
        OndixMagnifier* lens = controller->magnifier;
        if (lens) lens->RefreshFilterList();
    }
}
