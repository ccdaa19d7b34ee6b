// The pointer highlight: a highlight window centred on the mouse pointer, following it every 16 ms
// while the highlight feature is on (or while the program key is held).
#pragma once

#include <atomic>

#include <wx/event.h>

#include "features/highlight/OndixPointer.h"
#include "platform/core/timer_queue.h"

class OndixMagnifier;
class wxDisplayChangedEvent;

class OndixCursor : public OndixPointer {
public:
    OndixCursor(const wxPoint& pos, const wxSize& size) : OndixPointer(pos, size) {}

    // Reads the /Highlight/cursor* settings, makes the window's timer queue and follows display
    // changes. Once, on the GUI thread, right after construction.
    void LoadSettings();

    // Shows the window and starts its 16 ms follow timer; nothing when there is no controller or
    // the window is shown already (so a second start makes no second timer).
    void Start();
    // Hides the window and deletes its follow timer (without waiting for a running step); nothing
    // when the window is hidden.
    void Stop();

    // Centres the window on a screen point; from any thread. A corner at -1 is a place like any
    // other (a point 119 pixels from the screen's edge).
    void CentreOn(wxPoint point);
    // Raises the window above the other windows when it is not on top already, unless the magnifier
    // is magnifying: a lens stays above the highlight, and the full-screen view (a window of its
    // own here, which shows the highlight magnified) would take turns with it on top.
    void KeepAboveOtherWindows(OndixMagnifier* magnifier);

    void Draw() override { DrawHighlight(*this); }
    void SetColour(wxColour value) override { ApplyColour(value); }
    void SetShapeSize(int value) override { ApplyShapeSize(value); }
    void SetLineWidth(int value) override { ApplyLineWidth(value); }
    void SetShape(int value) override { ApplyShape(value); }
    using OndixPointer::SetShape;

    void OnDisplayChanged(wxDisplayChangedEvent& event);

    std::atomic<bool> closing{false};  // set by the controller's shut-down; the follow step then stops
    platform::TimerHandle followTimer = 0;
    platform::TimerQueueHandle timerQueue = 0;
};

// The 16 ms follow step (timer-queue callback).
void OnPointerHighlightTimer();

// Makes a running lens leave the highlight out of its picture again (three refreshes), one second
// after a display change.
void OnDisplayChangeFilterRefresh();
