/*
 * Keeps one flag under one mutex, shared by marking and queueing.
 */
#include "shell/app/AppLifetime.h"

#include <mutex>

#include <wx/app.h>

namespace {
std::mutex lifetimeMutex;
bool alive = false;
}  // namespace

void MarkApplicationAlive() {
    std::lock_guard<std::mutex> guard(lifetimeMutex);
    alive = true;
}

void MarkApplicationGone() {
    std::lock_guard<std::mutex> guard(lifetimeMutex);
    alive = false;
}

void RunOnGuiThreadIfAlive(std::function<void()> work) {
    // Held until the work is queued, so MarkApplicationGone cannot finish between the check and
    // CallAfter.
    std::lock_guard<std::mutex> guard(lifetimeMutex);
    if (alive && wxTheApp) wxTheApp->CallAfter(std::move(work));
}
