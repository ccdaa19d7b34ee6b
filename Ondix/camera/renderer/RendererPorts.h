// What the camera renderer needs from outside: the camera window, a clock, the pace of its passes.
// Each is an interface so that tests can put a fake in its place.
#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "platform/screen/screen_capture.h"
#include "reader/speech/SpeechCallbacks.h"

// The camera window as the renderer sees it. Every operation may be called from any thread (GUI,
// render, gesture, audio) and must return without waiting for the GUI thread: the render thread
// may hold the renderer's frame lock while the GUI thread waits for it, so control changes reach
// the GUI thread by a queued call.
class RendererViewer {
public:
    virtual ~RendererViewer() = default;

    // Shows the status line with the text and speaks it unless muted (force: speak anyway).
    virtual void ShowStatus(const std::wstring& text, bool force) = 0;
    // As ShowStatus; when the text is spoken, `heard` runs once it has been heard and `stopped` when
    // its speech is stopped first (both on a speech thread). False when it is not spoken: then
    // neither runs. A window that speaks nothing itself keeps this default.
    virtual bool ShowStatusThen(const std::wstring& text, bool force, SpeechEndCallback /*heard*/,
                                SpeechStopCallback /*stopped*/) {
        ShowStatus(text, force);
        return false;
    }
    // Hides the status line and empties it.
    virtual void HideStatus() = 0;
    // The reading state changed after a recognition or at the end of the reading.
    virtual void OnReadingStateChanged() = 0;
    // The window is being closed: announcements no longer reach it.
    virtual bool IsClosing() const = 0;
    // The capture is frozen.
    virtual bool IsFrozen() const = 0;
    // A finished picture of the whole view, to be painted on the GUI thread. The image is never
    // written again once handed over (32 bits a pixel, blue, green, red and a fourth byte that is
    // not a meaningful alpha and is to be ignored).
    virtual void PresentImage(std::shared_ptr<const platform::BgraImage> image) = 0;
};

// Time as the renderer reads it: a steady clock for its 2-second timers and the local wall time
// for snapshot names.
class RenderClock {
public:
    virtual ~RenderClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    virtual std::tm LocalTime() = 0;
};

// The pace of the render loop: the render thread calls Wait() after each pass.
class RenderPacer {
public:
    virtual ~RenderPacer() = default;
    // Returns when the next pass is due, or at once after Wake().
    virtual void Wait() = 0;
    // Ends the current and every later Wait() at once (the render thread is stopping).
    virtual void Wake() = 0;
};

// The system clocks.
std::shared_ptr<RenderClock> MakeSystemRenderClock();

// Passes at a fixed rate (by default 60 a second, the display's refresh): a late pass does not
// make the next ones come faster.
class IntervalPacer : public RenderPacer {
public:
    explicit IntervalPacer(std::chrono::nanoseconds interval = std::chrono::nanoseconds(16'666'667));
    void Wait() override;
    void Wake() override;

private:
    std::chrono::nanoseconds interval_;
    std::chrono::steady_clock::time_point next_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
};
