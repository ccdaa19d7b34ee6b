// Fake desktop: a scripted input desktop name, a refusable attach, DPI values per window and a
// default for points; records attaches and each thread's DPI awareness.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/desktop.h"
#include "platform/core/messages.h"

namespace platform {

class FakeDesktop : public Desktop {
public:
    std::string inputDesktopName() override;
    bool attachThreadToInputDesktop() override;
    void setThreadDpiAwareness(DpiAwareness awareness) override;
    DpiAwareness threadDpiAwareness() override;
    int dpiForPoint(int x, int y) override;
    int dpiForWindow(std::uintptr_t window) override;
    int systemDpi() override;
    bool hasAssistiveSignInScreen() override;

    // Scripting. The name starts as "Default"; "winlogon" plays the sign-in desktop and an empty
    // name a desktop that cannot be read.
    void setInputDesktopName(const std::string& name);
    void setAttachRefused(bool refused);
    void setPointDpi(int dpi);
    void setWindowDpi(std::uintptr_t window, int dpi);
    void setSystemDpi(int dpi);
    // Whether a sign-in screen for assistive programs exists (none at first, as on X11).
    void setAssistiveSignInScreen(bool exists);

    // What happened: the threads that attached (refused attempts included), and the awareness
    // each thread set last (per thread id of platform/core/messages.h).
    std::vector<ThreadId> attachedThreads() const;
    std::map<ThreadId, DpiAwareness> awarenessByThread() const;

private:
    mutable std::mutex mutex_;
    std::string name_ = "Default";
    bool attachRefused_ = false;
    int pointDpi_ = kDefaultDpi;
    int systemDpi_ = kDefaultDpi;
    bool signInScreen_ = false;
    std::map<std::uintptr_t, int> windowDpi_;
    std::vector<ThreadId> attached_;
    std::map<ThreadId, DpiAwareness> awareness_;
};

}  // namespace platform
