// The main frame's class: an OndixFrame that receives the numbered thread events (ThreadEvents.h)
// and runs each on the GUI thread. In normal mode the dashboard derives from it; in sign-in-screen
// mode and in the one-shot modes the main frame is a bare, never shown conductor.
#pragma once

#include <mutex>

#include "shell/windows/OndixFrame.h"

class wxThreadEvent;

class OndixConductor : public OndixFrame {
public:
    OndixConductor(const wxString& title, const wxPoint& pos, const wxSize& size);
    ~OndixConductor() override;

    // Runs the action of the event's number; returns at once on any thread but the GUI thread.
    // Numbers outside 1 to 45, and 22, do nothing.
    void OnThreadEvent(wxThreadEvent& event);

    // Guards the opening and toggling of the camera window (events 10 and 11); only ever tried.
    std::mutex viewerMutex;

private:
    void OpenCameraWindow(bool toggle);
    void ToggleWindow(OndixFrame* window, bool isSettings);
    void RefreshAccountAndViews();
    void ResetSession();
    void CentreForegroundWindow();
    void CopyTextToClipboard(const wxString& text);
};

// Tries to lock `mutex` without waiting: true when the caller now holds it, false when it is busy.
bool TryLockConductor(std::mutex& mutex);
