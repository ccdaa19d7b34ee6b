// Application frames on the accessibility bus matched to their X11 top-level windows: the window of
// a frame is the shown client window of the frame's process (_NET_WM_PID) whose rectangle lies
// nearest the frame's extents, and the frame of a window is found the same way the other round.
// Window handles are client windows, as the windows service (windows.h) names them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/real/atspi/atspi_object.h"
#include "platform/screen/screen.h"

namespace platform::atspi {

struct X11TopLevel {
    NativeWindowHandle window = 0;  // the client window
    std::int32_t pid = 0;           // 0 when the window names none
    Rect client;                    // the client window on the screen
    Rect outer;                     // the top-level window (a window manager's frame) on the screen
};

// The shown top-level windows, topmost first. Empty without a display. `withUnmapped`: also those
// not shown (yet).
std::vector<X11TopLevel> x11TopLevels();
std::vector<X11TopLevel> x11TopLevels(bool withUnmapped);

// The active top-level window's client window (_NET_ACTIVE_WINDOW, else the input focus); 0 when
// there is none.
NativeWindowHandle activeClientWindow();

// The client window of the top-level window that has the keyboard (X's input focus), else the
// active one: a window given the input focus without the window manager (xdotool windowfocus) is
// not made active. 0 when there is none.
NativeWindowHandle keyboardClientWindow();

// The process that shows a window (_NET_WM_PID); 0 when it names none.
std::int32_t processOfWindow(NativeWindowHandle window);

// The application frame shown in `window`; a null reference when no frame matches.
CallResult<ObjectRef> frameOfWindow(Backend& backend, NativeWindowHandle window);

// The frame under a point: the topmost X11 window there, matched to its frame. A null reference
// when nothing there is known to the accessibility bus.
CallResult<ObjectRef> frameAtPoint(Backend& backend, Point point);

// The X11 window of an application's top-level frame; 0 for any object inside a frame. Its parent
// and extents come from `facts` (the object's).
CallResult<NativeWindowHandle> windowOfFrame(Backend& backend, const ObjectRef& object, ObjectFacts& facts);

// Where window coordinates of an object start on the screen (for toolkits that give only those): the
// top-left corner of the content of the X11 window its frame is shown in, past the shadow a toolkit
// draws around its own decorations (_GTK_FRAME_EXTENTS). No value when no window matches.
CallResult<std::optional<Point>> windowOriginOf(Backend& backend, const ObjectRef& object);

}  // namespace platform::atspi
