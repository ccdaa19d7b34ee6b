/*
 * Answers desktop and DPI queries from values that a test sets, and remembers which threads
 * attached and which awareness each one chose. Setters and queries meet in the same fields under
 * one mutex, so a test can change an answer while other threads are asking. The log of attaches
 * grows with each attempt, whereas awareness keeps the latest value per thread.
 */
#include "platform/fake/fake_desktop.h"

namespace platform {

std::string FakeDesktop::inputDesktopName() {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_;
}

bool FakeDesktop::attachThreadToInputDesktop() {
    ThreadId thread = currentThreadId();
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the refusal is considered, and repeated attempts by one thread add repeated
    // entries.
    attached_.push_back(thread);
    return !attachRefused_;
}

void FakeDesktop::setThreadDpiAwareness(DpiAwareness awareness) {
    ThreadId thread = currentThreadId();
    std::lock_guard<std::mutex> lock(mutex_);
    awareness_[thread] = awareness;
}

DpiAwareness FakeDesktop::threadDpiAwareness() {
    ThreadId thread = currentThreadId();
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = awareness_.find(thread);
    // A thread that never set its awareness reads as Unaware, and asking adds no entry to the map.
    return it == awareness_.end() ? DpiAwareness::Unaware : it->second;
}

// The coordinates are ignored: one scripted value serves every point.
int FakeDesktop::dpiForPoint(int, int) {
    std::lock_guard<std::mutex> lock(mutex_);
    return pointDpi_;
}

int FakeDesktop::dpiForWindow(std::uintptr_t window) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windowDpi_.find(window);
    // A window without its own value follows the system DPI, including later changes to it.
    return it == windowDpi_.end() ? systemDpi_ : it->second;
}

int FakeDesktop::systemDpi() {
    std::lock_guard<std::mutex> lock(mutex_);
    return systemDpi_;
}

void FakeDesktop::setInputDesktopName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = name;
}

void FakeDesktop::setAttachRefused(bool refused) {
    std::lock_guard<std::mutex> lock(mutex_);
    attachRefused_ = refused;
}

void FakeDesktop::setPointDpi(int dpi) {
    std::lock_guard<std::mutex> lock(mutex_);
    pointDpi_ = dpi;
}

void FakeDesktop::setWindowDpi(std::uintptr_t window, int dpi) {
    std::lock_guard<std::mutex> lock(mutex_);
    windowDpi_[window] = dpi;
}

void FakeDesktop::setSystemDpi(int dpi) {
    std::lock_guard<std::mutex> lock(mutex_);
    systemDpi_ = dpi;
}

std::vector<ThreadId> FakeDesktop::attachedThreads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attached_;
}

std::map<ThreadId, DpiAwareness> FakeDesktop::awarenessByThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return awareness_;
}

bool FakeDesktop::hasAssistiveSignInScreen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return signInScreen_;
}

void FakeDesktop::setAssistiveSignInScreen(bool exists) {
    std::lock_guard<std::mutex> lock(mutex_);
    signInScreen_ = exists;
}

}  // namespace platform
