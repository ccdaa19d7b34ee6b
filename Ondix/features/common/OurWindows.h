// Our own overlay windows (indicator, highlights, larger text): set-up as click-through, never
// activated, topmost windows without a task-bar entry, and the window operations that other
// threads ask for. Windows are touched on the GUI thread only: from any other thread the
// operation is queued to the GUI thread and the call returns at once.
#pragma once

#include <functional>

class wxTopLevelWindow;
class wxWindow;

// Makes a parentless window of ours an overlay: transparent to the mouse, never activated, above
// other windows, absent from the task bar. Call on the GUI thread, once, after construction.
void MakeOverlayWindow(wxTopLevelWindow* window);

// True on the GUI thread (or when there is no application object, as in a plain unit test).
bool OnGuiThread();

// Runs `work` on the GUI thread: at once when called there, else queued on `window`, which must
// outlive the queued call (the owners destroy their windows only after every thread that could
// queue work has ended).
void RunOnGuiThread(wxWindow* window, std::function<void()> work);

// Shows a window without activating it, or hides it, on the GUI thread.
void ShowWithoutActivatingOnGui(wxTopLevelWindow* window);
void HideOnGui(wxWindow* window);
