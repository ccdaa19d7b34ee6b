/*
 * RunOnGuiThread carries show and hide requests to the GUI thread; the overlay set-up goes
 * straight to the platform layer, with no thread switch of its own.
 */
#include "features/common/OurWindows.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include "platform/screen/windows.h"

bool OnGuiThread() { return !wxTheApp || wxThread::IsMain(); }

void RunOnGuiThread(wxWindow* window, std::function<void()> work) {
    if (!window || !work) return;
    if (OnGuiThread()) {
        work();
        return;
    }
    // The closure owns the work, because this call returns before the event loop runs it.
    window->CallAfter([work = std::move(work)] { work(); });
}

void ShowWithoutActivatingOnGui(wxTopLevelWindow* window) {
    RunOnGuiThread(window, [window] { window->ShowWithoutActivating(); });
}

void HideOnGui(wxWindow* window) {
    RunOnGuiThread(window, [window] { window->Hide(); });
}

void MakeOverlayWindow(wxTopLevelWindow* window) {
    if (!window) return;
    platform::WindowHandle handle = platform::windows()->handleOfToolkitWindow(window->GetHandle());
    // Without a native handle neither style is applied.
    if (!handle) return;
    platform::windows()->makeOverlay(handle);
    platform::windows()->setClickThrough(handle, true);
}
