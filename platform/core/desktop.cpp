// Desktop: the accessor, and the real back end. X11 has one desktop and no per-monitor scaling
// that a program must undo, so the real answers are constant; the awareness is only kept.
#include "platform/core/desktop.h"

#include <utility>

#include "platform/core/backend.h"
#include "platform/fake/fake_desktop.h"

namespace platform {
namespace {

// The slot is created on the first call and never deleted, so code that runs during static
// destruction at exit can still reach it.
BackendSlot<Desktop, FakeDesktop>& desktopSlot() {
    static auto* slot = new BackendSlot<Desktop, FakeDesktop>;
    return *slot;
}

// Shared by every SystemDesktop object but separate for each thread: a new thread starts Unaware
// whatever the others have set.
thread_local DpiAwareness threadAwareness = DpiAwareness::Unaware;

class SystemDesktop : public Desktop {
public:
    std::string inputDesktopName() override { return "Default"; }
    bool attachThreadToInputDesktop() override { return true; }
    void setThreadDpiAwareness(DpiAwareness awareness) override { threadAwareness = awareness; }
    DpiAwareness threadDpiAwareness() override { return threadAwareness; }
    int dpiForPoint(int, int) override { return kDefaultDpi; }
    int dpiForWindow(std::uintptr_t) override { return kDefaultDpi; }
    int systemDpi() override { return kDefaultDpi; }
};

}  // namespace

std::shared_ptr<Desktop> desktop() { return desktopSlot().get(); }
void setDesktop(std::shared_ptr<Desktop> backend) { desktopSlot().set(std::move(backend)); }

Point physicalToLogicalPoint(std::uintptr_t window, Point p) {
    const int dpi = desktop()->dpiForWindow(window);
    // A DPI of zero or less leaves the point as it is, which also keeps the division below from
    // dividing by zero.
    if (dpi <= 0 || dpi == kDefaultDpi) return p;
    // The product is formed in long long because x times 96 can exceed an int. At 144 dpi, x = 300
    // gives 28800 / 144 = 200; fractions are cut towards zero.
    return {static_cast<int>(static_cast<long long>(p.x) * kDefaultDpi / dpi),
            static_cast<int>(static_cast<long long>(p.y) * kDefaultDpi / dpi)};
}

Point logicalToPhysicalPoint(std::uintptr_t window, Point p) {
    const int dpi = desktop()->dpiForWindow(window);
    if (dpi <= 0 || dpi == kDefaultDpi) return p;
    // Truncation makes the round trip inexact: at 144 dpi a physical 100 becomes logical 66, which
    // comes back here as 99.
    return {static_cast<int>(static_cast<long long>(p.x) * dpi / kDefaultDpi),
            static_cast<int>(static_cast<long long>(p.y) * dpi / kDefaultDpi)};
}

std::shared_ptr<Desktop> makeSystemDesktop() { return std::make_shared<SystemDesktop>(); }

}  // namespace platform
