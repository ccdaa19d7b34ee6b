// What the in-process window tests of the application share (tests/shell/app and tests/shell/windows, both
// run by app_gui_main.cpp): the application object, waits that keep the toolkit's events flowing,
// and the steps the application records.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "OndixApp.h"
#include "test_support.h"

namespace apptest {

inline OndixApp* App() { return OndixApp::Get(); }

// Runs the toolkit's pending events once.
void Pump();
// Runs the toolkit's events until `pred` holds or `timeout` passes; false on the timeout.
bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Lets the toolkit run for a while (for "nothing more happens" checks).
void PumpFor(std::chrono::milliseconds duration);

// The steps the application records (ONDIX_TEST_TRACE) while it lives, read from a trace file of
// its own.
class Trace {
public:
    Trace();
    // The lines that start with `prefix`, without it.
    std::vector<std::string> Lines(const std::string& prefix = "") const;

private:
    testsupport::TempDir dir_;
    testsupport::ScopedEnv env_;
};

}  // namespace apptest
