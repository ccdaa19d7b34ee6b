// The on-screen indicator: a large picture in the middle of the screen that confirms for a second
// which feature was just switched on or off. It never takes the focus and lets every click through.
// GUI thread only: other threads reach it through thread event 42 (CONDUCTOR_EVT_SHOW_INDICATOR).
#pragma once

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class OndixAlert : public wxFrame {
public:
    // States: 0/1 highlight on/off, 2/3 larger text, 4/5 lens, 6/7 full screen, 8/9 voice.
    // The parent and the identifier are not used: the indicator is always a parentless window.
    OndixAlert(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);

    // Shows the picture of `state` (any other value shows state 0's) centred on the screen for
    // 1000 ms; a new state within that time replaces the picture and restarts the second.
    void ShowState(std::int32_t state);

    // Paints the current state's picture into `image`.
    void DrawState();

    // The resource name of a state's picture ("highlight_on" for states outside 0-9).
    static const char* StateImageName(std::int32_t state);

    std::int32_t state = 0;
    wxTimer hideTimer;
    wxBitmap image;  // 32 bits per pixel with alpha, the window's size

private:
    void OnPaint(wxPaintEvent& event);
    void OnHideTimer(wxTimerEvent& event);
};
