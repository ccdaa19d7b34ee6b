// The caret highlight: a highlight window centred on the text caret of the focused control, shown
// while the program key is held and while the program key and Tab locate the caret.
#pragma once

#include "features/highlight/OndixPointer.h"
#include "platform/core/timer_queue.h"

class OndixCaret : public OndixPointer {
public:
    OndixCaret(const wxPoint& pos, const wxSize& size) : OndixPointer(pos, size) {}

    // Reads the /Highlight/caret* settings and makes the window's timer queue. Once, on the GUI
    // thread, right after construction.
    void LoadSettings();

    // Hides the window and deletes its tracking timer (without waiting); nothing when it is hidden.
    // The start is ScreenFeatureController::StartCaretTracking.
    void Stop();

    void Draw() override { DrawHighlight(*this); }
    void SetColour(wxColour value) override { ApplyColour(value); }
    void SetShapeSize(int value) override { ApplyShapeSize(value); }
    void SetLineWidth(int value) override { ApplyLineWidth(value); }
    void SetShape(int value) override { ApplyShape(value); }
    using OndixPointer::SetShape;

    platform::TimerHandle caretTimer = 0;
    platform::TimerQueueHandle timerQueue = 0;
};

// The 16 ms tracking step (timer-queue callback).
void OnCaretTrackingTimer();
