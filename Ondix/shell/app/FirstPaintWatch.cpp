#include "shell/app/FirstPaintWatch.h"

#include <thread>
#include <utility>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/toplevel.h>

FirstPaintWatch::FirstPaintWatch(wxTopLevelWindow* window, std::function<void()> painted)
    : window_(window), painted_(std::move(painted)) {
    wxEvtHandler::AddFilter(this);
}

FirstPaintWatch::~FirstPaintWatch() {
    if (!finished_) wxEvtHandler::RemoveFilter(this);
}

int FirstPaintWatch::FilterEvent(wxEvent& event) {
    if (seen_ || event.GetEventType() != wxEVT_PAINT) return Event_Skip;
    auto* painting = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (!painting || wxGetTopLevelParent(painting) != window_) return Event_Skip;
    seen_ = true;
    // The rest of this paint cycle (the other children) runs before the call.
    wxTheApp->CallAfter([alive = std::weak_ptr<bool>(alive_), this] {
        if (alive.lock()) Finish();
    });
    return Event_Skip;
}

bool FirstPaintWatch::WaitForPaint(std::chrono::milliseconds bound) {
    // A loop of its own, active while it yields, so that thread events wait as key and mouse
    // input do.
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!seen_ && std::chrono::steady_clock::now() < until) {
        loop.YieldFor(wxEVT_CATEGORY_UI);
        // The window manager maps the window in its own time; the display is asked again soon.
        if (!seen_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seen_) Finish();
    return finished_;
}

void FirstPaintWatch::Finish() {
    if (finished_) return;
    finished_ = true;
    wxEvtHandler::RemoveFilter(this);
    // Waits until the display server has taken every drawing request sent so far.
    window_->Update();
    if (painted_) painted_();
}
