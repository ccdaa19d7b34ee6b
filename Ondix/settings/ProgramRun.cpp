/*
 * A worker thread runs the job while a nested event loop keeps the GUI thread handling events. The
 * worker stores the result, sets a flag, then queues the call that ends the loop. The GUI thread
 * joins the worker before it reads the result.
 */
#include "settings/ProgramRun.h"

#include <atomic>
#include <memory>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/progdlg.h>
#include <wx/timer.h>

namespace {
constexpr int kPulseMs = 150;
}  // namespace

bool RunBehindProgress(wxWindow* parent, const wxString& title, std::function<bool()> job) {
    wxProgressDialog progress(title, wxString(), 100, parent, wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH);
    progress.CentreOnScreen();
    progress.Pulse(wxString());

    bool result = false;
    wxGUIEventLoop loop;
    // What the worker's queued call may still reach after this function has returned.
    struct Waiter {
        wxGUIEventLoop* loop = nullptr;
    };
    auto waiter = std::make_shared<Waiter>();
    waiter->loop = &loop;
    std::atomic<bool> finished{false};
    std::thread worker([&, waiter] {
        result = job();
        // Set before the call is queued: a loop ended while this was still false would be entered
        // again with nothing left to end it.
        finished = true;
        // Ends the wait below on the GUI thread.
        wxTheApp->CallAfter([waiter] {
            if (waiter->loop && waiter->loop->IsRunning()) waiter->loop->Exit();
        });
    });

    wxTimer pulse;
    pulse.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!finished) progress.Pulse(wxString());
    });
    pulse.Start(kPulseMs);
    while (!finished) loop.Run();
    pulse.Stop();
    worker.join();
    // When the job ends before the loop starts, the queued call runs only after the return; the
    // null pointer keeps it off the destroyed loop.
    waiter->loop = nullptr;
    progress.Update(100);
    return result;
}
