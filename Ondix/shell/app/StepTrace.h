// A record of the program's main steps (start-up done, dashboard shown, private messages, the
// shut-down steps) for the end-to-end tests: each step is appended as one line to the file named
// by the environment variable ONDIX_TEST_TRACE. Without the variable nothing is written.
#pragma once

#include <string>

void TraceStep(const std::string& step);
