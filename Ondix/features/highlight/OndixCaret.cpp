/*
 * Drives the caret highlight from its settings to its place on the screen. Each timer step gathers
 * the controller's request flags and automation objects into a CaretSearch, lets LocateCaret
 * choose a placement, and passes that to PlaceHighlight, which moves the window on the GUI thread.
 * LoadSettings has to run first, because it makes the queue that Stop names when it deletes the
 * timer.
 */
#include "features/highlight/OndixCaret.h"

#include <optional>

#include "features/highlight/CaretLocator.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/core/desktop.h"
#include "shell/config/ConfigKeys.h"

namespace {

const wxSize kPlacedSize(240, 240);
const wxSize kCollapsedSize(0, 0);

}  // namespace

void OndixCaret::LoadSettings() {
    LoadHighlightSettings(GetHighlightCaretOpacity(), wxColour(0, 159, 227), GetHighlightCaretSize(),
                          GetHighlightCaretWidth(), GetHighlightCaretShape(), GetHighlightCaretColor());
    timerQueue = platform::timerQueues()->createQueue();
}

void OndixCaret::Stop() {
    if (!ScreenFeatureController::Published()) return;
    // The timer is deleted without waiting, so a step already running can still place the window
    // after this returns.
    StopWithTimer(timerQueue, caretTimer);
}

void OnCaretTrackingTimer() {
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::Unaware);
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return;
    OndixCaret* caret = controller->caretHighlight;
    if (!caret) return;

    ScreenFeatureController::AutomationObjects objects = controller->GetAutomationObjects();
    CaretSearch search;
    search.programKeyDown = controller->programKeyDown;
    search.caretShownByTab = controller->caretShownByTab;
    search.caretShownByProgramKey = controller->caretShownByProgramKey;
    search.caretEventWindow = controller->caretEventWindow;
    search.automation = objects.automation;
    search.cacheRequest = objects.cacheRequest;
    // The walker is captured by value, so the lambda holds its own copy for the whole search.
    search.findTopLevel = [controller, walker = objects.rawViewWalker](const platform::ElementPtr& element) {
        return controller->FindTopLevelElement(walker, element);
    };

    const CaretPlacement placement = LocateCaret(search);
    if (placement.collapse) {
        // Shown still, with its timer running, but composing nothing.
        caret->PlaceHighlight(std::nullopt, kCollapsedSize);
    } else {
        // A caret centred at (500, 300) gives the corner (380, 180).
        caret->PlaceHighlight(wxPoint(placement.topLeft.x, placement.topLeft.y), kPlacedSize);
    }
}
