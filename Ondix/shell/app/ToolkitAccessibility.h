// The toolkit's accessibility bridge serves the program's own windows to assistive programs over
// the accessibility bus. The toolkit connects it while it starts, and in a fresh session the first
// request for that bus launches the bus, so the toolkit's start would wait for the launch (tens of
// milliseconds) before any window could be built. The entry holds the bridge back while the
// toolkit starts, and the start-up starts it once the dashboard is on the screen (or at the end
// of a start without one); the program's own accessibility connection, made on a thread of its
// own from the beginning, has had the bus launched by then. A NO_AT_BRIDGE of the user's stands.
#pragma once

// Before the toolkit starts.
void HoldBackToolkitAccessibility();
// Once the toolkit has started: the environment as it was, for the programs started later.
void EndToolkitAccessibilityHold();
// Starts the bridge when it was held back; once. GUI thread.
void StartToolkitAccessibility();
