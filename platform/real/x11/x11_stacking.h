// What the screen shows where, told from the stacking order of the top-level windows.
#pragma once

#include <X11/Xlib.h>

#include "platform/real/x11/x11_connection.h"
#include "platform/screen/screen.h"

namespace platform {

// Whether the window's input region is empty: it lets the pointer through (our own overlays).
bool letsPointerThrough(X11Connection& connection, ::Window window);

// Whether the screen shows the top-level window holding `window` over the whole of `rect`: that
// window is shown, holds the rectangle, and no shown top-level window above it in the stacking order
// meets the rectangle (windows that let the pointer through do not count). False when it cannot be
// told. Call with the connection's mutex held.
bool showsWindowOver(X11Connection& connection, ::Window window, const Rect& rect);

}  // namespace platform
