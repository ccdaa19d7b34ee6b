// The first paint of a top-level window: what a user waits for at start is the dashboard on the
// screen and drawn, not the call that shows it. The watch sees the paint events of the window and
// of its children (an event filter of the application) and, once the first paint cycle is over,
// makes sure its drawing has reached the display server and calls `painted`, once.
// GUI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <wx/eventfilter.h>

class wxTopLevelWindow;

class FirstPaintWatch : public wxEventFilter {
public:
    FirstPaintWatch(wxTopLevelWindow* window, std::function<void()> painted);
    ~FirstPaintWatch() override;
    FirstPaintWatch(const FirstPaintWatch&) = delete;
    FirstPaintWatch& operator=(const FirstPaintWatch&) = delete;

    // Lets the display's window events through (mapping, exposure, painting; no key or mouse input
    // and no thread events) until the window has been painted or `bound` has passed. True when it
    // has been painted. Without it, the paint is seen in the main loop.
    bool WaitForPaint(std::chrono::milliseconds bound);

    int FilterEvent(wxEvent& event) override;

private:
    void Finish();

    wxTopLevelWindow* window_;
    std::function<void()> painted_;
    bool seen_ = false;
    bool finished_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the call after the paint
};
