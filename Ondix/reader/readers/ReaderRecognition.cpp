/*
 * Turns a piece of the screen into text: a rectangle is worked out, copied without the pointer
 * highlight and the larger-text window, encoded as PNG and handed to the controller's recogniser.
 * Both recognising functions take that path and differ in how they find and vet the rectangle.
 * Hiding runs on the GUI thread while the caller waits, because the overlays must be gone before
 * the copy; bringing them back is only queued. A step that reports failure ends the attempt with
 * an empty string.
 */
#include "reader/readers/ReaderRecognition.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "features/common/OurWindows.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/highlight/OndixCursor.h"
#include "features/largertext/OndixLargerText.h"
#include "features/recognition/RecognitionCheckHost.h"
#include "features/recognition/ScreenTextRecognition.h"
#include "platform/core/desktop.h"
#include "platform/screen/windows.h"
#include "reader/speech/SpeechMarkup.h"

namespace {

// Runs `work` on the GUI thread and waits until it ran; the wait ends early (false) when the
// controller starts closing, whose shut-down on the GUI thread waits for the readers in turn.
bool RunOnGuiAndWait(ScreenFeatureController& controller, wxWindow* window, std::function<void()> work) {
    // Waiting here on the GUI thread would block the very thread that has to run the work.
    if (OnGuiThread()) {
        work();
        return true;
    }
    // Held by shared pointer because the wait can end before the queued work runs; the work then
    // still locks this mutex after the waiting call has returned.
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
    };
    auto state = std::make_shared<State>();
    RunOnGuiThread(window, [state, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> guard(state->mutex);
        state->ran = true;
        state->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->mutex);
    // The flag covers work that finished before the wait began, and spurious wake-ups. Waiting ten
    // milliseconds at a time lets closing be noticed without a notification.
    while (!state->ran) {
        if (controller.closing) return false;
        state->done.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
}

// Whether the screen shows the element's own top-level window over the whole of `rectangle`:
// otherwise a window lying over it (one that keeps above the window with the focus, or a focus given
// without raising its window) is what a capture would read.
bool ShowsItsOwnWindow(ScreenFeatureController& c, const platform::ElementPtr& element, std::uintptr_t ownWindow,
                       const platform::Rect& rectangle) {
    std::uintptr_t window = ownWindow;
    // An element without a window handle of its own is judged by its top-level element's; if that
    // has none either, the answer is no and nothing is captured.
    if (!window) {
        const auto objects = c.GetAutomationObjects();
        const platform::ElementPtr top = c.FindTopLevelElement(objects.windowWalker, element);
        if (!top) return false;
        auto handle = top->cachedNativeWindowHandle();
        if (handle.failed() || !handle.value()) return false;
        window = handle.value();
    }
    return platform::windows()->showsWindowOver(window, rectangle);
}

}  // namespace

platform::Rect ElementRectangle(const platform::RectD& bounds) {
    const int left = static_cast<int>(bounds.left);
    const int top = static_cast<int>(bounds.top);
    // Width and height are truncated separately from the origin: left 10.6 with width 20.7 gives
    // 10 to 30, although the reported right edge is 31.3.
    return {left, top, left + static_cast<int>(bounds.width), top + static_cast<int>(bounds.height)};
}

std::unique_ptr<platform::BgraImage> CaptureHidingOverlays(const platform::Rect& rectangle) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return nullptr;
    ScreenFeatureController& c = *controller;
    OndixCursor* pointer = c.pointerHighlight;
    OndixLargerText* text = c.largerText;
    // Shared with the GUI thread's work, which may run after a wait cut short by the shut-down.
    struct Hidden {
        std::atomic<bool> pointer{false};
        std::atomic<bool> text{false};
    };
    auto hidden = std::make_shared<Hidden>();
    auto hide = [&c, pointer, text, hidden] {
        // Asked again here because this may run after the waiting caller has given up.
        if (c.closing) return;
        if (pointer && (c.highlightOn || pointer->IsShown())) {
            pointer->Hide();
            hidden->pointer = true;
        }
        // Noted as hidden only if it was showing, so a capture never brings up a larger-text
        // window that was already away. The pointer is noted whenever its highlight is on.
        if (text && c.largerTextOn && text->IsWindowShown()) {
            text->StopAutoHide();
            text->Hide();
            hidden->text = true;
        }
    };
    // Either overlay can carry the work to the GUI thread. With neither, both flags stay false, so
    // nothing is queued afterwards and the null anchor goes unused.
    wxWindow* anchor = text ? static_cast<wxWindow*>(text) : static_cast<wxWindow*>(pointer);
    if (anchor && !RunOnGuiAndWait(c, anchor, hide)) return nullptr;  // closing: no capture
    const bool pointerHidden = hidden->pointer;
    const bool textHidden = hidden->text;

    // The capture takes a width and a height, not edges: 10, 20, 110, 50 is passed as 10, 20, 100,
    // 30.
    auto picture = CaptureScreenRect(rectangle.left, rectangle.top, rectangle.right - rectangle.left,
                                     rectangle.bottom - rectangle.top);

    // Runs even when the copy failed, so a null picture does not leave the overlays hidden. The
    // switches are read again on the GUI thread, since either feature may have been turned off
    // meanwhile.
    if (pointerHidden || textHidden) {
        RunOnGuiThread(anchor, [&c, pointer, text, pointerHidden, textHidden] {
            if (pointerHidden && c.highlightOn && !c.closing) ShowWithoutActivatingOnGui(pointer);
            if (textHidden && c.largerTextOn && !c.closing) text->ShowWindow();
        });
    }
    return picture;
}

std::wstring RecognizeElement(const platform::ElementPtr& element) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || !element) return std::wstring();
    try {
        auto window = element->cachedNativeWindowHandle();
        // A failed fetch counts as no handle: zero goes into the point conversion and makes the
        // window test look for the top-level element.
        const std::uintptr_t handle = window.ok() ? window.value() : 0;
        auto bounds = element->currentBoundingRectangle();
        if (bounds.failed()) return std::wstring();
        platform::Rect r = ElementRectangle(bounds.value());
        // Both corners are converted, because scaling changes the size as well as the position: at
        // a factor of 1.5, 100 to 300 becomes 150 to 450.
        const platform::Point a = platform::logicalToPhysicalPoint(handle, {r.left, r.top});
        const platform::Point b = platform::logicalToPhysicalPoint(handle, {r.right, r.bottom});
        const platform::Rect shown{a.x, a.y, b.x, b.y};
        if (!ShowsItsOwnWindow(*controller, element, handle, shown)) return std::wstring();
        auto picture = CaptureHidingOverlays(shown);
        std::vector<std::uint8_t> bytes;
        if (!picture || !EncodePng(*picture, bytes)) return std::wstring();
        // A named local, so that it lives until the recognition call below is over; a temporary
        // would be gone before it.
        const WithoutWaitingForDataChecks readingGoesOn;
        std::wstring text = controller->RecognizeText(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return Trim(text, kTrimWhitespace);
    } catch (...) {
        return std::wstring();
    }
}

std::wstring RecognizeArea(platform::Point point, const std::optional<platform::Rect>& rectangle) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller) return std::wstring();
    platform::Rect area;
    if (rectangle) {
        // A rectangle given by the caller is taken as it stands; only without one is the element
        // under the point asked.
        area = *rectangle;
    } else {
        try {
            auto objects = controller->GetAutomationObjects();
            if (!objects.automation) return std::wstring();
            auto element = objects.automation->elementFromPoint(point, objects.cacheRequest.get());
            // The handle's fetch has to succeed, but its value is not looked at, so a zero handle
            // passes.
            if (element.ok() && element.value() && element.value()->cachedNativeWindowHandle().ok()) {
                auto bounds = element.value()->currentBoundingRectangle();
                if (bounds.ok()) area = ElementRectangle(bounds.value());
            }
        } catch (...) {
            area = platform::Rect{};
        }
    }
    // Lookups that found no element or no bounds end here too, before any overlay is touched.
    if (area.isEmpty()) return std::wstring();
    auto picture = CaptureHidingOverlays(area);
    std::vector<std::uint8_t> bytes;
    if (!picture || !EncodePng(*picture, bytes)) return std::wstring();
    const WithoutWaitingForDataChecks readingGoesOn;
    return controller->RecognizeText(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}
