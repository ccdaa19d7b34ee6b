// Fake WinEvent source: tests raise events from any thread; each hook's callback then runs on the
// hook's own thread inside platform::getNextMessage(), as the real source does. Records the calls
// and can refuse hooks.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/messages.h"
#include "platform/automation/win_events.h"

namespace platform {

class FakeWinEvents : public WinEventSource {
public:
    struct HookInfo {
        WinEventHook hook = 0;
        ThreadId thread = 0;
        std::uint32_t eventMin = 0;
        std::uint32_t eventMax = 0;
        std::uint32_t flags = 0;
    };
    struct Call {
        std::string operation;  // "setHook", "unhook", "raise"
        std::uint32_t event = 0;  // the event of "raise"; the hook of the others
    };

    FakeWinEvents();
    ~FakeWinEvents() override;

    WinEventHook setHook(std::uint32_t eventMin, std::uint32_t eventMax, WinEventCallback callback,
                         std::uint32_t flags = winevent::OutOfContext) override;
    bool unhook(WinEventHook hook) override;

    // Queues the event for every hook whose range holds it; returns how many hooks got it (a hook
    // whose thread no longer waits for messages gets nothing).
    int raise(std::uint32_t event, NativeWindowHandle window, std::int32_t objectId,
              std::int32_t childId = kChildIdSelf, std::uint32_t eventThread = 0);

    // While set, setHook() fails (returns 0).
    void setRefuseHooks(bool refuse);

    std::vector<HookInfo> hooks() const;
    std::vector<Call> calls() const;
    void clearCalls();

private:
    struct HookState;

    mutable std::mutex mutex_;
    WinEventHook nextHook_ = 1;
    bool refuse_ = false;
    std::map<WinEventHook, std::shared_ptr<HookState>> hooks_;
    std::vector<Call> calls_;
    std::uint32_t clock_ = 0;
};

}  // namespace platform
