/*
 * Registers event hooks and delivers raised events to those whose range matches, handing each
 * callback to runOnThread() with the thread that set the hook. raise() collects its targets under
 * mutex_ and releases it before delivering. Delivery relies on the shared HookState, whose running
 * lock and alive flag settle any overlap with unhook().
 */
#include "platform/fake/fake_win_events.h"

namespace platform {

// Shared between hooks_ and deliveries under way, so it outlives its removal from the map. The
// lock is recursive so that a callback can remove its own hook.
struct FakeWinEvents::HookState {
    HookInfo info;
    WinEventCallback callback;
    // Held while the callback runs; unhook() takes it, so no call is running or starts afterwards.
    std::recursive_mutex running;
    bool alive = true;
};

FakeWinEvents::FakeWinEvents() = default;

FakeWinEvents::~FakeWinEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : hooks_) {
        std::lock_guard<std::recursive_mutex> running(entry.second->running);
        entry.second->alive = false;
    }
}

WinEventHook FakeWinEvents::setHook(std::uint32_t eventMin, std::uint32_t eventMax, WinEventCallback callback,
                                    std::uint32_t flags) {
    const ThreadId thread = currentThreadId();
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({"setHook", 0});
    // A refused call stays in the record with event 0; a successful one gets its hook number there
    // below.
    if (refuse_ || !callback || eventMin > eventMax) return 0;
    auto state = std::make_shared<HookState>();
    state->info = HookInfo{nextHook_++, thread, eventMin, eventMax, flags};
    state->callback = std::move(callback);
    calls_.back().event = static_cast<std::uint32_t>(state->info.hook);
    hooks_[state->info.hook] = state;
    return state->info.hook;
}

bool FakeWinEvents::unhook(WinEventHook hook) {
    std::shared_ptr<HookState> state;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({"unhook", static_cast<std::uint32_t>(hook)});
        auto it = hooks_.find(hook);
        if (it == hooks_.end()) return false;
        state = it->second;
        hooks_.erase(it);
    }
    // Taken after mutex_ is released: a running callback holds this lock and may itself need
    // mutex_, so holding both while waiting could deadlock.
    std::lock_guard<std::recursive_mutex> running(state->running);
    state->alive = false;
    return true;
}

int FakeWinEvents::raise(std::uint32_t event, NativeWindowHandle window, std::int32_t objectId,
                         std::int32_t childId, std::uint32_t eventThread) {
    std::vector<std::shared_ptr<HookState>> targets;
    std::uint32_t time = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back({"raise", event});
        // Goes up by one per raise, matched or not, and all hooks reached by one raise get the
        // same time.
        time = ++clock_;
        // Both ends of the range count: a hook for 3 to 5 receives 3 and 5.
        for (auto& entry : hooks_)
            if (event >= entry.second->info.eventMin && event <= entry.second->info.eventMax)
                targets.push_back(entry.second);
    }
    int queued = 0;
    for (auto& state : targets) {
        const WinEventHook hook = state->info.hook;
        bool ok = runOnThread(state->info.thread, [state, hook, event, window, objectId, childId, eventThread, time] {
            std::lock_guard<std::recursive_mutex> running(state->running);
            // Checked under the lock, so a delivery that starts after unhook() does nothing.
            if (state->alive) state->callback(hook, event, window, objectId, childId, eventThread, time);
        });
        // Counts deliveries that runOnThread() accepted, which may exceed the callbacks run if a
        // hook is removed in between.
        if (ok) ++queued;
    }
    return queued;
}

void FakeWinEvents::setRefuseHooks(bool refuse) {
    std::lock_guard<std::mutex> lock(mutex_);
    refuse_ = refuse;
}

std::vector<FakeWinEvents::HookInfo> FakeWinEvents::hooks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HookInfo> out;
    for (const auto& entry : hooks_) out.push_back(entry.second->info);
    return out;
}

std::vector<FakeWinEvents::Call> FakeWinEvents::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

void FakeWinEvents::clearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

}  // namespace platform
