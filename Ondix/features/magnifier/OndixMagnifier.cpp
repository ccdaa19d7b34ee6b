/*
 * Runs the screen magnifier on a host thread that owns a message window, the lens and its frame.
 * Callers change the settings fields and then send the host window a message, and the handlers
 * apply the change through mag_. Every 16 ms a tracking step picks the point to follow, stores new
 * source rectangles under geometryLock_ and sends a geometry message that OnGeometry applies.
 * Callers wait for the hostReady_ gate before using the window or thread id, and hostMutex keeps
 * starts and stops from overlapping.
 */
#include "features/magnifier/OndixMagnifier.h"

#include <pthread.h>
#include <sched.h>

#include "features/common/GetNextMessage.h"
#include "platform/core/desktop.h"
#include "platform/screen/screen.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

using namespace magnifier;

namespace {

std::mutex instanceLock;
// Written under instanceLock but read without it by Instance(), hence atomic.
std::atomic<OndixMagnifier*> instance{nullptr};

// The corner ellipse of the rounded lens.
constexpr int kCornerSize = 30;
// How often the filter-list message tries the call before it gives up.
constexpr int kFilterListTries = 5;

// Packs the colour as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
std::uint32_t toRgb(const wxColour& c) {
    return (std::uint32_t(c.Red()) << 16) | (std::uint32_t(c.Green()) << 8) | c.Blue();
}

platform::ColourMatrix colourMatrixFor(std::int32_t colourOption) {
    platform::ColourMatrix m = platform::identityColourMatrix();
    if (colourOption != 0) {  // inverted: each colour c becomes 1 - c
        for (int c = 0; c < 3; ++c) {
            // The matrix is five by five, stored flat: entries 0, 6 and 12 are the diagonal of the
            // three colours, and 20 to 22 add the constant. A value of 0.2 becomes -0.2 + 1 = 0.8;
            // alpha keeps its identity entries.
            m[c * 5 + c] = -1.0f;
            m[20 + c] = 1.0f;
        }
    }
    return m;
}

// Pins the calling thread to logical processor 2 when the machine has it.
void pinToProcessorTwo() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Processor numbers start at 0, so this is the third one.
    CPU_SET(2, &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);  // fails harmlessly without it
}

platform::RegionShape regionShapeFor(std::int32_t shape) {
    return shape == kShapeEllipse ? platform::RegionShape::Ellipse
                                  : platform::RegionShape::RoundedRectangle;
}

}  // namespace

// ---- construction ---------------------------------------------------------------------------

OndixMagnifier* OndixMagnifier::GetInstance() {
    std::lock_guard<std::mutex> lock(instanceLock);
    // The pointer is stored after the constructor has started the host thread, so Instance() can
    // still return null on that thread at first. MagnifierThread therefore works through `self`.
    if (!instance.load()) instance.store(new OndixMagnifier());
    return instance.load();
}

// Null until GetInstance() has made the object; this call never makes one.
OndixMagnifier* OndixMagnifier::Instance() { return instance.load(); }

OndixMagnifier::OndixMagnifier() : mag_(platform::magnification()) {
    // The gate (hostReady_) starts closed; the host thread opens it once its window exists.
    thread_ = std::thread(&OndixMagnifier::MagnifierThread, this);
}

// Stops while the host loop still runs, then ends the loop and joins, so the thread is gone before
// the members it uses. It must not run on the host thread, which cannot join itself.
OndixMagnifier::~OndixMagnifier() {
    if (!thread_.joinable()) return;
    StopHost();
    Quit();
    thread_.join();
}

void OndixMagnifier::SetHooks(Hooks hooks) {
    std::lock_guard<std::mutex> lock(hooksLock_);
    hooks_ = std::move(hooks);
}

// Returns a copy so that a hook runs without hooksLock_ held and may itself call SetHooks.
OndixMagnifier::Hooks OndixMagnifier::CurrentHooks() const {
    std::lock_guard<std::mutex> lock(hooksLock_);
    return hooks_;
}

// Runs on the host thread before the gate opens, so whoever has passed WaitForHost sees the loaded
// values. Lens size and zoom are clamped here; the other settings are taken as stored.
void OndixMagnifier::LoadSettings() {
    const wxSize size = GetMagnifierSize();
    lensWidth = clampLensWidth(size.GetWidth());
    lensHeight = clampLensHeight(size.GetHeight());
    zoomFactor = clampZoom(GetMagnifierFactor());
    pointerOption = GetMagnifierPointer();
    colourOption = GetMagnifierColor();
    trackingMode = GetMagnifierTrackingMode();
    shape = GetMagnifierShape();
    type = GetMagnifierType();
    smoothEdge = GetMagnifierSmoothEdge();
    pointerFollow = GetMagnifierTrackingMethod(0);
    caretFollow = GetMagnifierTrackingMethod(1);
    borderColour = toRgb(GetMagnifierBorderColor());
    borderWidth = GetMagnifierBorderWidth();
    if (type == kTypeFullScreen && pointerOption == 0) pointerOption = 1;  // not written back
}

// ---- the host thread ------------------------------------------------------------------------

void OndixMagnifier::MagnifierThread(OndixMagnifier* self) {
    // The awareness belongs to the thread, so it is set before the windows are made.
    // OnMagnifierTimer sets it again because it can run on a timer-queue thread.
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::Unaware);
    self->hostThreadId_ = platform::currentThreadId();
    self->LoadSettings();

    // The host window: a message window of this thread, and the visible frame that carries the
    // lens and shows the ring. Without either the thread goes on without a host window.
    platform::MessageWindow host = platform::createMessageWindow(
        [self](platform::MessageWindow w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
            return self->HostProcedure(w, m, wp, lp);
        });
    if (host) {
        const platform::MagnifierWindow frame = self->mag_->createFrame(self->borderColour.load());
        if (frame) {
            self->frame_ = frame;
            self->appliedColour_ = self->borderColour.load();
        } else {
            platform::destroyMessageWindow(host);
            host = 0;
        }
    }
    self->hostWindow_ = host;

    pinToProcessorTwo();
    // Opened after the thread id, settings and window handle are stored, since waiters read them
    // at once. It opens without a window too; otherwise every waiter would block for good.
    self->hostReady_.set();

    platform::Message message;
    while (GetNextMessage(message)) platform::dispatchMessage(message);

    // Leave nothing on the screen, whatever state the quit found.
    self->OnStop();
    if (const platform::MagnifierWindow frame = self->frame_.exchange(0)) self->mag_->destroyFrame(frame);
    // Cleared after OnStop, which needs the handle to kill the window timer.
    self->hostWindow_ = 0;
    platform::closeMessageQueue();
}

// Blocks until the host thread has finished its setup, so that thread must not call it earlier.
// False means there is no host window, either because none could be made or because the thread has
// ended.
bool OndixMagnifier::WaitForHost() const {
    const_cast<platform::ManualResetEvent&>(hostReady_).wait();
    return hostWindow_.load() != 0;
}

platform::MessageWindow OndixMagnifier::HostWindow() const {
    WaitForHost();
    return hostWindow_.load();
}

platform::ThreadId OndixMagnifier::HostThreadId() const {
    WaitForHost();
    return hostThreadId_.load();
}

// Returns 0 without a host window, which looks the same as a handled message, because
// HostProcedure returns 0 as well.
std::intptr_t OndixMagnifier::SendHostMessage(std::uint32_t message, std::uintptr_t wParam,
                                              std::intptr_t lParam) {
    if (!WaitForHost()) return 0;
    return platform::sendMessage(hostWindow_.load(), message, wParam, lParam);
}

std::intptr_t OndixMagnifier::HostProcedure(platform::MessageWindow, std::uint32_t message,
                                            std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case MAGNIFIER_MSG_START: OnStart(); break;
    case MAGNIFIER_MSG_STOP: OnStop(); break;
    case MAGNIFIER_MSG_COLOUR_EFFECT: OnColourEffect(); break;
    case MAGNIFIER_MSG_CURSOR: ApplyPointer(); break;
    case MAGNIFIER_MSG_GEOMETRY: OnGeometry(wParam, lParam); break;
    case MAGNIFIER_MSG_FILTER_LIST: OnFilterList(); break;
    case MAGNIFIER_MSG_SMOOTHING: OnSmoothing(); break;
    // Ends the message loop in MagnifierThread, which then cleans up.
    case platform::WM_DESTROY: platform::postQuitMessage(0); break;
    default: break;
    }
    return 0;
}

// ---- start and stop ---------------------------------------------------------------------------

bool OndixMagnifier::IsActive() const { return hostWindow_.load() != 0 && started_.load(); }

void OndixMagnifier::Start(std::int32_t newType) {
    if (!WaitForHost()) return;
    // The whole switch runs under hostMutex, so two starts from different threads (a desktop
    // switch against the panel or a hot-key) cannot interleave their stop, type and start.
    std::lock_guard<std::mutex> lock(hostMutex);
    if (started_ && type == newType) return;
    const platform::MessageWindow host = hostWindow_.load();
    // The stop comes first because OnStart returns at once while started_ is set. hostMutex is
    // held while the host thread handles the message, so neither a handler nor a hook it calls may
    // take that mutex.
    if (started_) platform::sendMessage(host, MAGNIFIER_MSG_STOP);
    type = newType;
    if (newType == kTypeFullScreen && pointerOption == 0) pointerOption = 1;  // not written back
    if (trackingTimer_.load() == 0) {
        // With no last pointer position the first step sees the pointer as moved, and with an
        // empty source rectangle viewMoves cannot find the point inside it. The view is thus
        // placed afresh rather than left where the last run ended.
        lastMousePoint_.clear();
        caretPoint.clear();
        {
            std::lock_guard<std::mutex> g(geometryLock_);
            sourceRect_ = platform::Rect{};
        }
        platform::sendMessage(host, MAGNIFIER_MSG_START);
    }
}

void OndixMagnifier::StopHost() {
    if (!WaitForHost()) return;
    // Keeps a stop from falling between the stop and the start of a type switch. Sending it to a
    // stopped magnifier is harmless, as OnStop then returns at once.
    std::lock_guard<std::mutex> lock(hostMutex);
    platform::sendMessage(hostWindow_.load(), MAGNIFIER_MSG_STOP);
}

void OndixMagnifier::Quit() {
    // To the host thread rather than its window, so that a thread whose window could not be made
    // ends too.
    WaitForHost();
    platform::postThreadMessage(hostThreadId_.load(), platform::WM_QUIT);
}

// Unlike the destructor, does not join: the host thread may still be cleaning up when this
// returns.
void OndixMagnifier::Shutdown() {
    StopHost();
    Quit();
}

void OndixMagnifier::OnStart() {
    // A second start (two callers racing past their checks) must not initialise twice and leave
    // a lens window behind.
    if (started_) return;
    const std::int32_t t = type.load();
    if (t != kTypeLens && t != kTypeFullScreen) return;  // an unknown type magnifies nothing
    // A failure leaves started_ false, so there is nothing for OnStop to undo and a later start
    // can try again.
    if (!mag_->initialize()) return;
    started_ = true;
    // Kept apart from `type`, which can change during the run, so that OnStop undoes the mode that
    // was really started.
    runningType_ = t;
    const bool smooth = smoothEdge == 1;
    const platform::MagnifierWindow frame = frame_.load();

    if (t == kTypeFullScreen) {
        mag_->setFullscreenSmoothing(smooth);
        mag_->setFullscreenTransform(zoomFactor.load(), 0, 0);
    } else {
        const platform::MagnifierWindow lens =
            mag_->createLens(frame, 1, 1, int(lensWidth.load()), int(lensHeight.load()), true);
        lens_ = lens;
        if (lens) {
            mag_->setLensSmoothing(lens, smooth);
            ApplyFrameColour();
            mag_->showFrame(frame, true);
            mag_->updateFrame(frame);
            if (auto highlight = CurrentHooks().pointerHighlightWindow)
                if (const platform::WindowHandle window = highlight())
                    mag_->setLensFilterList(lens, {window});
        }
    }

    {
        std::lock_guard<std::mutex> lock(effectLock_);
        // Filled before OnColourEffect, which copies it to the lens or the screen.
        colourEffect_ = colourMatrixFor(colourOption);
    }
    OnColourEffect();
    ApplyPointer();

    // The timer comes last, so its first step finds the lens, colours and pointer set up. On the
    // logon desktop it is a timer-queue timer, otherwise a timer of the host window;
    // trackingTimer_ is set in the first case alone, and StopTrackingTimer tells the two apart by
    // it.
    if (IsLogonDesktopMode()) {
        trackingTimer_ = platform::timerQueues()->createTimer(
            platform::kDefaultTimerQueue, [this] { OnMagnifierTimer(); }, 0, 16,
            platform::WT_EXECUTEINPERSISTENTTHREAD | platform::WT_TRANSFER_IMPERSONATION |
                platform::WT_EXECUTEINUITHREAD);
    } else {
        platform::setTimer(hostWindow_.load(), MAGNIFIER_TIMER_ID, 16, [this] { OnMagnifierTimer(); });
    }
}

void OndixMagnifier::StopTrackingTimer() {
    // The exchange takes the handle away, so a second call cannot delete the same timer twice.
    if (const platform::TimerHandle timer = trackingTimer_.exchange(0))
        platform::timerQueues()->deleteTimer(platform::kDefaultTimerQueue, timer, false);
    else if (const platform::MessageWindow host = hostWindow_.load())
        platform::killTimer(host, MAGNIFIER_TIMER_ID);
}

void OndixMagnifier::OnStop() {
    if (!started_) return;
    // Cleared before the timer is removed, so a geometry message from a step already under way is
    // ignored by OnGeometry.
    started_ = false;
    StopTrackingTimer();
    // Undo what the start did, in the type it started with.
    if (runningType_ == kTypeFullScreen) {
        mag_->setFullscreenColourEffect(platform::identityColourMatrix());
        mag_->setFullscreenTransform(1.0f, 0, 0);
    } else {
        mag_->showFrame(frame_.load(), false);
        // Zeroed as it is taken, so a later ApplyLensTransform or OnFilterList finds no lens.
        if (const platform::MagnifierWindow lens = lens_.exchange(0)) mag_->destroyLens(lens);
    }
    // ApplyPointer may have hidden the system pointer, and it must not stay hidden after the
    // magnifier is gone.
    mag_->showSystemCursor(true);
    platform::Point p;
    if (platform::screen()->cursorPosition(p)) platform::screen()->setCursorPosition(p);
    // Balances the initialize in OnStart and comes after the calls above that still use the
    // magnifier.
    mag_->uninitialize();
}

// ---- colour, pointer, filter list, smoothing --------------------------------------------------

void OndixMagnifier::ApplyColourEffect() {
    {
        std::lock_guard<std::mutex> lock(effectLock_);
        colourEffect_ = colourMatrixFor(colourOption);
    }
    // Sent after effectLock_ is released: OnColourEffect takes that lock on the host thread, and
    // holding it here would block both.
    SendHostMessage(MAGNIFIER_MSG_COLOUR_EFFECT);
}

void OndixMagnifier::CycleColour() {
    // Alternates between 0 (plain) and 1 (inverted); a larger stored value goes to 0.
    colourOption = colourOption + 1 > 1 ? 0 : colourOption + 1;
    SetMagnifierColor(colourOption);
    ApplyColourEffect();
}

// Just stores the colour; in lens mode the next geometry message puts it on the frame through
// ApplyFrameColour.
void OndixMagnifier::SetBorderColour(const wxColour& colour) { borderColour = toRgb(colour); }

void OndixMagnifier::OnColourEffect() {
    platform::ColourMatrix m;
    {
        std::lock_guard<std::mutex> lock(effectLock_);
        // Copied out so that the lock is not held during the call into mag_.
        m = colourEffect_;
    }
    if (type == kTypeLens) mag_->setLensColourEffect(lens_.load(), m);
    else mag_->setFullscreenColourEffect(m);
}

void OndixMagnifier::ApplyPointer() {
    const std::int32_t option = pointerOption.load();
    if (type == kTypeLens) {
        const platform::MagnifierWindow lens = lens_.load();
        // Option 0 shows the system pointer alone, 1 the pointer drawn in the lens alone, 2
        // neither. Other values leave both as they are.
        switch (option) {
        case 0: mag_->showSystemCursor(true); mag_->setLensShowsCursor(lens, false); break;
        case 1: mag_->showSystemCursor(false); mag_->setLensShowsCursor(lens, true); break;
        case 2: mag_->showSystemCursor(false); mag_->setLensShowsCursor(lens, false); break;
        default: break;
        }
    } else {
        // Full screen has no lens to draw a pointer, so 0 and 1 look alike and 2 hides it.
        mag_->showSystemCursor(option != 2);
    }
    if (option != 2) {
        platform::Point p;
        if (platform::screen()->cursorPosition(p)) platform::screen()->setCursorPosition(p);
    }
}

void OndixMagnifier::CyclePointer() {
    pointerOption = nextPointerOption(pointerOption, type);
    SetMagnifierPointer(pointerOption);
    SendHostMessage(MAGNIFIER_MSG_CURSOR);
}

void OndixMagnifier::RefreshFilterList() {
    if (!WaitForHost()) return;
    std::lock_guard<std::mutex> lock(hostMutex);
    // started_ is tested under hostMutex, so a type switch on another thread cannot stop the lens
    // between the test and the message.
    if (started_) platform::sendMessage(hostWindow_.load(), MAGNIFIER_MSG_FILTER_LIST);
}

void OndixMagnifier::OnFilterList() {
    const platform::MagnifierWindow lens = lens_.load();
    auto highlight = CurrentHooks().pointerHighlightWindow;
    const platform::WindowHandle window = highlight ? highlight() : 0;
    // In full screen lens_ is 0, so the message does nothing there.
    if (!lens || !window) return;
    // Stops at the first success; if all five tries fail, the lens keeps the list it had.
    for (int i = 0; i < kFilterListTries; ++i)
        if (mag_->setLensFilterList(lens, {window})) break;
}

void OndixMagnifier::ApplySmoothing() { SendHostMessage(MAGNIFIER_MSG_SMOOTHING); }

void OndixMagnifier::OnSmoothing() {
    // Smoothing is on for the value 1 and off for any other.
    const bool smooth = smoothEdge == 1;
    if (type == kTypeFullScreen) mag_->setFullscreenSmoothing(smooth);
    else if (const platform::MagnifierWindow lens = lens_.load()) mag_->setLensSmoothing(lens, smooth);
}

void OndixMagnifier::OnDelayedFilterRefresh() {
    // Uses Instance(), so a refresh that arrives before the magnifier was ever used does not
    // create it and its thread.
    OndixMagnifier* m = Instance();
    if (!m) return;
    auto switchOn = m->CurrentHooks().magnifierSwitchOn;
    // A missing hook counts as switched off.
    if (!switchOn || !switchOn()) return;
    if (m->hostWindow_.load() && m->started_ && m->type == kTypeLens) m->RefreshFilterList();
}

// ---- zoom and lens size -----------------------------------------------------------------------

void OndixMagnifier::ForgetLastMouseWhenFollowed() {
    if (lastSource == kSourceMouse) lastMousePoint_.clear();  // the next step centres again
    // A caret followed until now no longer counts as followed in the step before, so viewMoves
    // recentres on it even when caretFollow is 1.
    lastSource = kSourceMouse;
}

void OndixMagnifier::ZoomIn() { StepZoom(zoomIn); }
void OndixMagnifier::ZoomOut() { StepZoom(zoomOut); }
void OndixMagnifier::GrowLens() { StepLensSize(growLens); }
void OndixMagnifier::ShrinkLens() { StepLensSize(shrinkLens); }

// The factor is stored and reaches the lens transform through the host thread, which sets it at
// every step too: only one thread ever sets it.
void OndixMagnifier::StepZoom(float (*step)(float)) {
    ForgetLastMouseWhenFollowed();
    zoomFactor = step(zoomFactor);
    SetMagnifierFactor(zoomFactor);
    if (WaitForHost()) platform::runOnThread(hostThreadId_.load(), [this] { ApplyLensTransform(); }, true);
}

// Lens only; the next step resizes the lens.
void OndixMagnifier::StepLensSize(void (*step)(std::uint32_t&, std::uint32_t&)) {
    ForgetLastMouseWhenFollowed();
    if (type != kTypeLens) return;
    // The step works on plain copies. Width and height are then stored one after the other, so a
    // tracking step in between can use the new width with the old height until the next one.
    std::uint32_t w = lensWidth, h = lensHeight;
    step(w, h);
    lensWidth = w;
    lensHeight = h;
    SetMagnifierSize(std::int32_t(w), std::int32_t(h));
}

// On the host thread: the lens transform for the current factor (nothing without a lens; the
// next tracking step applies the factor then).
void OndixMagnifier::ApplyLensTransform() {
    const ViewParams p = CurrentViewParams();
    if (const platform::MagnifierWindow lens = lens_.load())
        mag_->setLensTransform(lens, lensScaleX(p), lensScaleY(p));
}

// ---- tracking -----------------------------------------------------------------------------

ViewParams OndixMagnifier::CurrentViewParams() const {
    // A snapshot, so one step computes with one set of values even if a setting changes meanwhile.
    // The fields are read one by one, so a change made during the copy can show in part.
    ViewParams p;
    p.type = type;
    p.shape = shape;
    p.lensWidth = lensWidth;
    p.lensHeight = lensHeight;
    p.zoom = zoomFactor;
    p.dpiScale = dpiScale_;
    p.scaleX = scaleX_;
    p.scaleY = scaleY_;
    return p;
}

platform::Rect OndixMagnifier::SourceRect() const {
    std::lock_guard<std::mutex> lock(geometryLock_);
    return sourceRect_;
}

// Updated together with sourceRect_ under the lock, but separate calls to the two getters can
// return rectangles of different steps.
platform::Rect OndixMagnifier::LensSourceRect() const {
    std::lock_guard<std::mutex> lock(geometryLock_);
    return lensSourceRect_;
}

// The monitor nearest to p and its scales: display pixels per pixel of the monitor rectangle
// (the X server reports both in pixels, so 1) and logical dpi / 96. False when the monitor
// cannot be read.
bool OndixMagnifier::ReadDisplay(platform::Point p, platform::Rect& monitor, float& scaleX,
                                 float& scaleY, float& dpiScale) {
    platform::Monitor m;
    // The outputs are untouched on failure, and OnMagnifierTimer relies on that to go on with the
    // last monitor it knew.
    if (!platform::screen()->monitorFromPoint(p, m) || m.bounds.isEmpty()) return false;
    monitor = m.bounds;
    scaleX = 1.0f;
    scaleY = 1.0f;
    // A display at 144 dpi gives 144 / 96 = 1.5.
    dpiScale = float(platform::desktop()->dpiForPoint(p.x, p.y)) / float(platform::kDefaultDpi);
    return true;
}

void OndixMagnifier::OnMagnifierTimer() {
    platform::desktop()->setThreadDpiAwareness(platform::DpiAwareness::Unaware);

    platform::Point cursor;
    if (!platform::screen()->cursorPosition(cursor)) return;

    const SourceChoice choice = chooseSource(cursor, lastMousePoint_.load(), caretPoint.load(),
                                             focusPoint.load(), trackingMode);
    if (choice.clearCaret) caretPoint.clear();
    if (choice.clearFocus) focusPoint.clear();
    // Stored when the pointer is the chosen source; a move made while the mode ignores the mouse
    // still counts as a move once the mode follows it.
    if (choice.takeMouse) lastMousePoint_.store(cursor);
    const bool haveSource = choice.source != kSourceNone;
    // With nothing to follow, the cursor still serves to find a monitor and size the view, while
    // viewMoves returns false and the source stays put.
    const platform::Point tracked = haveSource ? choice.tracked : cursor;

    platform::Rect monitor;
    {
        std::lock_guard<std::mutex> lock(geometryLock_);
        monitor = lastMonitor_;
    }
    float sx, sy, dpi;
    if (ReadDisplay(tracked, monitor, sx, sy, dpi)) {
        // Without a source the view has not moved, so the scales of the place it shows are kept.
        if (haveSource) {
            scaleX_ = sx;
            scaleY_ = sy;
            dpiScale_ = dpi;
        }
    }

    // Read after the scales are stored, so the geometry uses those of the monitor just found.
    const ViewParams params = CurrentViewParams();
    const ViewGeometry view = computeView(params, monitor, tracked);
    platform::Rect source;
    {
        std::lock_guard<std::mutex> lock(geometryLock_);
        lastMonitor_ = monitor;
        if (viewMoves(choice.source, tracked, sourceRect_, lastSource, pointerFollow, caretFollow)) {
            sourceRect_ = view.sourceRect;
            if (params.type == kTypeLens) lensSourceRect_ = view.lensSourceRect;
        }
        // Read back rather than taken from `view`, because the stored rectangle stands when the
        // view did not move.
        source = sourceRect_;
    }
    // Set after viewMoves, which needs the source of the step before. A step without a source
    // leaves it alone.
    if (haveSource) lastSource = choice.source;

    if (!started_) return;
    const platform::MessageWindow host = hostWindow_.load();
    if (params.type == kTypeLens) {
        // Height in the upper 16 bits, width in the lower: 400 x 225 is sent as 225 * 65536 + 400
        // = 14746000.
        platform::sendMessage(host, MAGNIFIER_MSG_GEOMETRY, 0,
                              (std::intptr_t(view.viewHeight) << 16) | (view.viewWidth & 0xFFFF));
    } else {
        // The left edge passes through a signed type of pointer size, so a negative offset on a
        // monitor left of the origin survives the trip.
        platform::sendMessage(host, MAGNIFIER_MSG_GEOMETRY,
                              std::uintptr_t(std::intptr_t(source.left)), std::intptr_t(source.top));
    }
}

void OndixMagnifier::ApplyFrameColour() {
    const std::uint32_t colour = borderColour.load();
    // The exchange records the new colour and returns the old one, so the frame is recoloured on a
    // change and not at every step.
    if (appliedColour_.exchange(colour) != colour) mag_->setFrameColour(frame_.load(), colour);
}

void OndixMagnifier::OnGeometry(std::uintptr_t wParam, std::intptr_t lParam) {
    if (!started_) return;
    const ViewParams p = CurrentViewParams();

    if (p.type == kTypeLens) {
        const platform::MagnifierWindow lens = lens_.load(), frame = frame_.load();
        const int w = int(lParam & 0xFFFF), h = int((lParam >> 16) & 0xFFFF);
        const int b = borderWidth;
        platform::Rect source, lensSource;
        {
            std::lock_guard<std::mutex> lock(geometryLock_);
            source = sourceRect_;
            lensSource = lensSourceRect_;
        }
        mag_->setLensTransform(lens, lensScaleX(p), lensScaleY(p));
        mag_->setLensSource(lens, lensSource);
        // The lens sits inside the frame, b pixels from its top-left corner, and the frame is 2 *
        // b larger each way: a width of 400 with a ring of 5 needs a frame of 410. What the lens
        // leaves uncovered is the ring.
        mag_->placeLens(lens, b, b, w, h);
        const platform::Point at = lensFramePosition(source, w, h, b);
        mag_->placeFrame(frame, at.x, at.y, w + 2 * b, h + 2 * b);
        const platform::RegionShape region = regionShapeFor(shape);
        mag_->setWindowRegion(lens, region, w - 1, h - 1, kCornerSize, kCornerSize);
        mag_->setWindowRegion(frame, region, w + 2 * b - 1, h + 2 * b - 1, kCornerSize, kCornerSize);
        ApplyFrameColour();
        mag_->updateFrame(frame);
        return;
    }

    // Undoes the casts made in OnMagnifierTimer; the offsets are the left and top of the stored
    // source rectangle.
    mag_->setFullscreenTransform(p.zoom, int(std::intptr_t(wParam)), int(lParam));

    // The input mapping for the monitor under the pointer.
    platform::Point cursor;
    if (!platform::screen()->cursorPosition(cursor)) return;
    platform::Rect monitor;
    float sx, sy, dpi;
    // On failure the view has already moved and the input mapping of an earlier step stays in
    // force until a later step can read the display.
    if (!ReadDisplay(cursor, monitor, sx, sy, dpi)) return;
    const InputTransform t = computeInputTransform(cursor, monitor, sx, sy, p.zoom);
    mag_->setInputTransform(true, t.source, t.destination);
}
