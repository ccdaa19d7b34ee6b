// The WinEvent source over X11 and AT-SPI2 (win_events.h): windows created, shown and activated
// from the X server's notifications about top-level windows and the root's active window; caret
// moves and text selection changes from the focused text's AT-SPI2 events (of the application of
// the last focus gain only), named by the active window. Its connections open with the first hook and close with the source.
#pragma once

#include <memory>

#include "platform/automation/win_events.h"

namespace platform {

std::shared_ptr<WinEventSource> makeAtspiWinEvents();

}  // namespace platform
