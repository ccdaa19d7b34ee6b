// The accessibility layer over AT-SPI2 (see automation.h and atspi_bus.h).
#pragma once

#include <memory>

#include "platform/automation/automation.h"

namespace platform {

// Connects to the session's accessibility bus. Without one the desktop reads as empty: a root
// element without children, no focus, nothing at any point. Every call into an application waits at
// most `timeoutMs`, then fails with Timeout.
std::shared_ptr<Automation> makeAtspiAutomation(int timeoutMs = 200);

}  // namespace platform
