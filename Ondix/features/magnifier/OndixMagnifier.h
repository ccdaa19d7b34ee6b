// The screen magnifier: a lens (type 0) that sits over the tracked point and shows what lies under
// it magnified, or full-screen magnification (type 1) around the tracked point. A tracking step
// every 16 ms follows the mouse pointer, the text caret or the keyboard focus, as the tracking-mode
// bits allow.
//
// One magnifier per process (GetInstance). A host thread of its own owns the host window and the
// lens and makes every call to the platform's magnification service; other threads reach it
// through the private host messages, sent synchronously. Start, stop and filter-list messages from
// other threads go under hostMutex; the zoom steps reach the lens transform through the host too,
// so only the host thread ever sets it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/colour.h>

#include "features/magnifier/MagnifierTracking.h"
#include "platform/screen/magnification.h"
#include "platform/core/messages.h"
#include "platform/core/sync.h"
#include "platform/core/timer_queue.h"
#include "platform/screen/windows.h"

// Private messages of the host window.
constexpr std::uint32_t MAGNIFIER_MSG_START = platform::WM_USER + 1;
constexpr std::uint32_t MAGNIFIER_MSG_STOP = platform::WM_USER + 2;
constexpr std::uint32_t MAGNIFIER_MSG_COLOUR_EFFECT = platform::WM_USER + 3;
constexpr std::uint32_t MAGNIFIER_MSG_CURSOR = platform::WM_USER + 4;
constexpr std::uint32_t MAGNIFIER_MSG_GEOMETRY = platform::WM_USER + 5;
constexpr std::uint32_t MAGNIFIER_MSG_FILTER_LIST = platform::WM_USER + 6;
constexpr std::uint32_t MAGNIFIER_MSG_SMOOTHING = platform::WM_USER + 7;
// The tracking timer of the host window.
constexpr std::uintptr_t MAGNIFIER_TIMER_ID = 10001;

// A point written by one thread and read by another as one 64-bit value, so x and y always
// belong together. x = -1 means none.
class MagnifierPoint {
public:
    MagnifierPoint() { store(magnifier::kNoPoint); }
    void store(platform::Point p) { bits_.store(pack(p)); }
    void store(int x, int y) { store(platform::Point{x, y}); }
    void clear() { store(magnifier::kNoPoint); }
    platform::Point load() const { return unpack(bits_.load()); }
    bool isSet() const { return magnifier::isSet(load()); }

private:
    static std::uint64_t pack(platform::Point p) {
        return (std::uint64_t(std::uint32_t(p.x)) << 32) | std::uint32_t(p.y);
    }
    static platform::Point unpack(std::uint64_t v) {
        return {std::int32_t(std::uint32_t(v >> 32)), std::int32_t(std::uint32_t(v))};
    }
    std::atomic<std::uint64_t> bits_{0};
};

class OndixMagnifier {
public:
    // What the magnifier needs of its owner (the screen-feature controller), set once it exists.
    // Each may be empty; they are called on the host thread or a timer thread.
    struct Hooks {
        // The pointer-highlight window, left out of the lens picture; 0 when there is none.
        std::function<platform::WindowHandle()> pointerHighlightWindow;
        // True when a controller exists and its magnifier switch is on (OnDelayedFilterRefresh).
        std::function<bool()> magnifierSwitchOn;
    };

    // The process's magnifier, built (with its host thread) on the first call. When the build
    // throws, no instance remains and the exception propagates.
    static OndixMagnifier* GetInstance();
    // The process's magnifier when it was built, else null; never builds one.
    static OndixMagnifier* Instance();

    // Builds a magnifier with its host thread on the installed magnification back end. The
    // process's one is made by GetInstance; tests build their own. The destructor ends the host
    // thread and waits for it (the process's one is never destroyed).
    OndixMagnifier();
    ~OndixMagnifier();
    OndixMagnifier(const OndixMagnifier&) = delete;
    OndixMagnifier& operator=(const OndixMagnifier&) = delete;

    void SetHooks(Hooks hooks);

    // Reads the /Magnifier settings (sizes, factor and pointer option within their limits).
    void LoadSettings();

    // True when the host window exists and magnification is started.
    bool IsActive() const;

    // Switches magnification on in `type` (0 lens, 1 full screen): nothing when it already runs in
    // that type; a running magnifier of the other type is stopped first.
    void Start(std::int32_t type);

    // The stop that the switches, the controller's shut-down and the screen panel use: under
    // hostMutex, MAGNIFIER_MSG_STOP to the host window when it exists.
    void StopHost();

    // Shut-down: posts the quit message to the host thread (after StopHost). The host thread
    // then ends; it is not waited for.
    void Quit();
    // The controller's shut-down of the magnifier: StopHost, then Quit.
    void Shutdown();

    // Under hostMutex, MAGNIFIER_MSG_FILTER_LIST while started: the lens leaves the
    // pointer-highlight window out of its picture again.
    void RefreshFilterList();

    // Builds the colour matrix from colourOption and sends MAGNIFIER_MSG_COLOUR_EFFECT.
    void ApplyColourEffect();
    // The next colour option (0 normal, 1 inverted, then 0 again), stored in /Magnifier/color,
    // then ApplyColourEffect.
    void CycleColour();

    // The next pointer option (lens 0, 1, 2, 0; full screen 0 or 1 to 2, 2 to 0), stored in
    // /Magnifier/pointer, then MAGNIFIER_MSG_CURSOR.
    void CyclePointer();

    // Zoom steps of 0.5 within [2, 20], stored in /Magnifier/factor and applied to the lens at
    // once (through the host); the lens-size steps (lens only) of 40 x 25 within [400, 1600] x
    // [225, 900], stored in /Magnifier/width and /Magnifier/height, applied by the next step.
    void ZoomIn();
    void ZoomOut();
    void GrowLens();
    void ShrinkLens();

    // MAGNIFIER_MSG_SMOOTHING: re-applies smoothEdge (the settings page calls it after a change).
    void ApplySmoothing();

    // Sends a host message (no lock) and returns its result; 0 when there is no host window.
    std::intptr_t SendHostMessage(std::uint32_t message, std::uintptr_t wParam = 0,
                                  std::intptr_t lParam = 0);

    // The host window (0 when it could not be made); waits until the host thread has made it.
    platform::MessageWindow HostWindow() const;

    // Run once, 1 s after the WinEvent thread started on the sign-in desktop: refreshes the lens
    // filter list when the magnifier switch is on and a lens runs.
    static void OnDelayedFilterRefresh();

    // The points to follow, each written whole (caret location and text selection; the focused
    // element's left edge and vertical centre). The focus writer clears the caret point.
    void SetCaretPoint(int x, int y) { caretPoint.store(x, y); }
    void SetFocusPoint(int x, int y) { focusPoint.store(x, y); }

    // The ring colour; the ring takes it at the next tracking step.
    void SetBorderColour(const wxColour& colour);

    // ---- state shared with the other threads ---------------------------------------------------

    // Points to follow, written by the WinEvent and UI Automation threads (x = -1: none).
    MagnifierPoint caretPoint;
    MagnifierPoint focusPoint;

    // Settings fields; the settings page writes shape, trackingMode, pointerFollow, caretFollow,
    // smoothEdge, borderWidth and borderColour directly.
    std::atomic<std::int32_t> shape{magnifier::kShapeRoundedRectangle};
    std::atomic<std::int32_t> trackingMode{magnifier::kTrackMouse | magnifier::kTrackCaret};
    std::atomic<std::int32_t> type{magnifier::kTypeLens};
    std::atomic<std::int32_t> pointerFollow{0};  // 0 keep the pointer centred, 1 move at the edge
    std::atomic<std::int32_t> caretFollow{0};
    std::atomic<std::int32_t> smoothEdge{1};
    std::atomic<std::int32_t> borderWidth{3};
    std::atomic<std::uint32_t> borderColour{0x009FE3};  // 0xRRGGBB; the ring takes it at the next step

    std::atomic<std::uint32_t> lensWidth{400};
    std::atomic<std::uint32_t> lensHeight{225};
    std::atomic<float> zoomFactor{2.0f};
    std::atomic<std::int32_t> pointerOption{0};  // /Magnifier/pointer: 0, 1 or 2
    std::atomic<std::int32_t> colourOption{0};   // /Magnifier/color: 0 normal, else inverted
    std::atomic<std::int32_t> lastSource{magnifier::kSourceMouse};

    std::mutex hostMutex;

    // ---- read by tests -------------------------------------------------------------------------
    platform::Rect SourceRect() const;
    platform::Rect LensSourceRect() const;
    platform::Point LastMousePoint() const { return lastMousePoint_.load(); }
    float DpiScale() const { return dpiScale_.load(); }
    float ScaleX() const { return scaleX_.load(); }
    float ScaleY() const { return scaleY_.load(); }
    platform::ThreadId HostThreadId() const;
    platform::MagnifierWindow FrameWindow() const { return frame_.load(); }
    platform::MagnifierWindow LensWindow() const { return lens_.load(); }

    // The tracking step; runs on the host thread's timer (or a timer-queue thread).
    void OnMagnifierTimer();

private:
    static void MagnifierThread(OndixMagnifier* self);
    std::intptr_t HostProcedure(platform::MessageWindow window, std::uint32_t message,
                                std::uintptr_t wParam, std::intptr_t lParam);
    void OnStart();
    void OnStop();
    void OnColourEffect();
    void ApplyPointer();
    void OnGeometry(std::uintptr_t wParam, std::intptr_t lParam);
    void OnFilterList();
    void OnSmoothing();
    void ApplyLensTransform();
    void StepZoom(float (*step)(float));
    void StepLensSize(void (*step)(std::uint32_t&, std::uint32_t&));
    void ApplyFrameColour();
    void StopTrackingTimer();
    void ForgetLastMouseWhenFollowed();
    bool WaitForHost() const;
    magnifier::ViewParams CurrentViewParams() const;
    Hooks CurrentHooks() const;
    bool ReadDisplay(platform::Point p, platform::Rect& monitor, float& scaleX, float& scaleY,
                     float& dpiScale);

    std::shared_ptr<platform::Magnification> mag_;   // the back end this magnifier drives
    std::thread thread_;
    platform::ManualResetEvent hostReady_;          // the start gate: the host window exists (or failed)
    std::atomic<platform::MessageWindow> hostWindow_{0};
    std::atomic<platform::ThreadId> hostThreadId_{0};
    std::atomic<platform::MagnifierWindow> frame_{0};  // the visible host window (the ring)
    std::atomic<platform::MagnifierWindow> lens_{0};
    std::atomic<bool> started_{false};
    std::atomic<std::int32_t> runningType_{magnifier::kTypeLens};  // the type the last start used
    std::atomic<platform::TimerHandle> trackingTimer_{0};
    std::atomic<std::uint32_t> appliedColour_{0xFFFFFFFF};

    MagnifierPoint lastMousePoint_;
    std::atomic<float> dpiScale_{1.0f};
    std::atomic<float> scaleX_{1.0f};
    std::atomic<float> scaleY_{1.0f};

    mutable std::mutex geometryLock_;  // the two rectangles and the last monitor
    platform::Rect sourceRect_;
    platform::Rect lensSourceRect_;
    platform::Rect lastMonitor_;

    mutable std::mutex effectLock_;
    platform::ColourMatrix colourEffect_ = platform::identityColourMatrix();

    mutable std::mutex hooksLock_;
    Hooks hooks_;
};
