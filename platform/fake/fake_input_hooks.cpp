/*
 * Stands in for system-wide keyboard and mouse hooks: a test builds events, feeds them in, and
 * gets the answer the installed hooks give. An installed hook remembers its thread, and feeding an
 * event runs the matching hooks there, newest first, until one swallows it. Fed events are
 * recorded with their outcome, and fed keys also update the pressed state that isKeyDown() reads.
 * The mutex guards this state but is never held while a hook runs, so hooks can call back into the
 * object.
 */
#include "platform/fake/fake_input_hooks.h"

#include <algorithm>
#include <type_traits>

namespace platform {

namespace {

// Bit 0x100 gives an extended key its own identity: scan code 0x1D stays 0x1D, or becomes 0x11D
// when extended, so releasing one does not release the other.
std::uint32_t physicalKey(const KeyboardEvent& e) { return e.scanCode | (e.extended ? 0x100u : 0u); }

}  // namespace

HookHandle FakeInputHooks::add(Hook hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    hook.handle = nextHandle_++;
    // The installing thread is the one the hook will later be called on.
    hook.thread = currentThreadId();
    hooks_.push_back(hook);
    return hook.handle;
}

HookHandle FakeInputHooks::installKeyboardHook(KeyboardHookProc proc) {
    // An empty proc is refused, since runHooks() tells keyboard from mouse hooks by which proc is
    // set.
    if (!proc) return 0;
    Hook hook;
    hook.keyboard = std::move(proc);
    return add(std::move(hook));
}

HookHandle FakeInputHooks::installMouseHook(MouseHookProc proc) {
    if (!proc) return 0;
    Hook hook;
    hook.mouse = std::move(proc);
    return add(std::move(hook));
}

bool FakeInputHooks::uninstallHook(HookHandle handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.handle == handle; });
    if (it == hooks_.end()) return false;
    hooks_.erase(it);
    return true;
}

bool FakeInputHooks::isKeyDown(std::uint32_t vkCode) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto scripted = scripted_.find(vkCode);
    // A scripted true wins, but a scripted false does not hide a key that was fed as down.
    if (scripted != scripted_.end() && scripted->second) return true;
    // Compares virtual keys over the physical ones held, so if two physical keys share a code, it
    // reads as down until both are released.
    return std::any_of(pressed_.begin(), pressed_.end(), [&](const auto& p) { return p.second == vkCode; });
}

void FakeInputHooks::setHoldKeys(const std::vector<PhysicalKey>& keys, std::function<void()> inEffect) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        holdKeys_ = keys;
    }
    // Called after the lock is released, so the callback may use this object, for instance to read
    // holdKeys().
    if (inEffect) inEffect();  // nothing to grab: in effect at once
}

std::vector<PhysicalKey> FakeInputHooks::holdKeys() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return holdKeys_;
}

// Returns copies, so a hook may install or remove hooks while the caller is still walking the
// list.
std::vector<FakeInputHooks::Hook> FakeInputHooks::hooksNewestFirst(bool keyboard) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Hook> result;
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
        if (keyboard ? bool(it->keyboard) : bool(it->mouse)) result.push_back(*it);
    }
    return result;
}

template <class Event>
HookResult FakeInputHooks::runHooks(const Event& event, bool keyboard) {
    HookResult result = HookResult::Pass;
    for (const Hook& hook : hooksNewestFirst(keyboard)) {
        HookResult answer = HookResult::Pass;
        HookHandle handle = hook.handle;
        // Captures `answer` and `hook` by reference, so it must have finished before this loop
        // step ends.
        auto call = [&] {
            // The hook may have gone while the call waited for its thread.
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (std::none_of(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.handle == handle; }))
                    return;
            }
            if constexpr (std::is_same_v<Event, KeyboardEvent>) {
                answer = hook.keyboard(event);
            } else {
                answer = hook.mouse(event);
            }
        };
        // A hook whose thread cannot be reached counts as passing and does not block the event.
        if (!runOnThread(hook.thread, call, true)) answer = HookResult::Pass;
        if (answer == HookResult::Swallow) {
            result = HookResult::Swallow;
            break;
        }
    }
    return result;
}

HookResult FakeInputHooks::feedKey(const KeyboardEvent& event) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (event.isDown()) {
            // Updated before the hooks run, so a hook that asks isKeyDown() already sees this
            // event. A swallowed key is tracked just the same.
            pressed_[physicalKey(event)] = event.vkCode;
        } else {
            pressed_.erase(physicalKey(event));
        }
    }
    HookResult result = runHooks(event, true);
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded once the result is known; an event fed from inside a hook is therefore recorded
    // before the outer one.
    keyRecords_.push_back({event, result});
    return result;
}

HookResult FakeInputHooks::feedMouse(const MouseEvent& event) {
    HookResult result = runHooks(event, false);
    std::lock_guard<std::mutex> lock(mutex_);
    mouseRecords_.push_back({event, result});
    return result;
}

// Only builds the event; feedKey() delivers it. Each built event advances the clock shared with
// mouse(): from time 100 with step 10, the next two are stamped 100 and 110.
KeyboardEvent FakeInputHooks::key(std::uint32_t scanCode, bool down, bool extended) {
    std::lock_guard<std::mutex> lock(mutex_);
    KeyboardEvent e;
    e.message = down ? WM_KEYDOWN : WM_KEYUP;
    e.scanCode = scanCode;
    e.vkCode = mapScanCodeToVirtualKey(scanCode);
    e.extended = extended;
    e.time = time_;
    time_ += timeStep_;
    return e;
}

MouseEvent FakeInputHooks::mouse(std::uint32_t message, Point point, int wheelDelta) {
    std::lock_guard<std::mutex> lock(mutex_);
    MouseEvent e;
    e.message = message;
    e.point = point;
    e.wheelDelta = wheelDelta;
    e.time = time_;
    time_ += timeStep_;
    return e;
}

void FakeInputHooks::setTimeStep(std::uint32_t step) {
    std::lock_guard<std::mutex> lock(mutex_);
    timeStep_ = step;
}

void FakeInputHooks::setTime(std::uint32_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    time_ = time;
}

void FakeInputHooks::setKeyDown(std::uint32_t vkCode, bool down) {
    std::lock_guard<std::mutex> lock(mutex_);
    scripted_[vkCode] = down;
}

std::vector<FakeInputHooks::KeyRecord> FakeInputHooks::keyRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keyRecords_;
}

std::vector<FakeInputHooks::MouseRecord> FakeInputHooks::mouseRecords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mouseRecords_;
}

// Forgets the records but keeps hooks, pressed keys and the clock.
void FakeInputHooks::clearRecords() {
    std::lock_guard<std::mutex> lock(mutex_);
    keyRecords_.clear();
    mouseRecords_.clear();
}

int FakeInputHooks::keyboardHookCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(std::count_if(hooks_.begin(), hooks_.end(), [](const Hook& h) { return bool(h.keyboard); }));
}

int FakeInputHooks::mouseHookCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int(std::count_if(hooks_.begin(), hooks_.end(), [](const Hook& h) { return bool(h.mouse); }));
}

}  // namespace platform
