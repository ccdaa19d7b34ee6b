// Helpers of the X11 back-end tests: the toolkit's event loop while waiting, xdotool, plain
// coloured windows of our own, and a window manager started for a test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/colour.h>
#include <wx/frame.h>

#include "platform/screen/windows.h"

namespace x11test {

// Runs the toolkit's events until `pred` holds or `timeout` passes; the last result of `pred`.
bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the toolkit's pending events for a moment (lets the server and the toolkit settle).
void settle(std::chrono::milliseconds time = std::chrono::milliseconds(100));

// Runs xdotool with the arguments; its exit code. Output goes to `output` when given.
int xdotool(const std::vector<std::string>& args, std::string* output = nullptr);

// A frame of one colour (borderless unless told otherwise) that counts the left-button presses it
// gets and the close requests (which it refuses).
class ColourFrame : public wxFrame {
public:
    ColourFrame(const platform::Rect& rect, const wxColour& colour, const wxString& title = "ondix-test",
                long style = wxBORDER_NONE);
    int clicks() const { return clicks_; }
    int closeRequests() const { return closeRequests_; }
    platform::WindowHandle handle();

private:
    int clicks_ = 0;
    int closeRequests_ = 0;
};

// A window manager for the length of a test (evilwm, when it is installed).
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace x11test
