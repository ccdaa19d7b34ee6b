/*
 * Lets a test on the GUI thread wait while the toolkit's events keep flowing, by alternating event
 * handling with short sleeps, and reads back the steps the application records in a trace file.
 */
#include "app_gui_support.h"

#include <sstream>
#include <thread>

#include <wx/app.h>

namespace apptest {

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
}

bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        // Asked after the events and before the deadline, so the condition is tested at least
        // once, even with a timeout of zero.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PumpFor(std::chrono::milliseconds duration) { PumpUntil([] { return false; }, duration); }

Trace::Trace() : dir_("ondix-app-trace"), env_("ONDIX_TEST_TRACE", dir_ / "trace") {}

std::vector<std::string> Trace::Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::istringstream in(testsupport::readFile(dir_ / "trace"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    return lines;
}

}  // namespace apptest
