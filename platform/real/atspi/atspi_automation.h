// The accessibility layer over AT-SPI2 (see automation.h and atspi_bus.h).
#pragma once

#include <memory>

#include "platform/automation/automation.h"
#include "platform/automation/event_lanes.h"

namespace platform {

// Connects to the session's accessibility bus. Without one the desktop reads as empty: a root
// element without children, no focus, nothing at any point; the back end keeps trying to connect
// and reads the desktop once a bus is there (again). Every call into an application waits at most
// `timeoutMs`, then fails with Timeout.
std::shared_ptr<Automation> makeAtspiAutomation(int timeoutMs = 200);

// What the event lanes of an AT-SPI2 back end did so far; zero counts for any other back end.
EventLanes::Counts atspiEventCounts(Automation& automation);

}  // namespace platform
