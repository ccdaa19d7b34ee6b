// Fake input hooks: tests feed key and mouse events; each goes through the installed hooks as the
// system would (newest first, each on its own thread inside getNextMessage(), stopping at the first
// that swallows), and the fake records what every event became.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "platform/screen/input_hooks.h"
#include "platform/core/messages.h"

namespace platform {

class FakeInputHooks : public InputHooks {
public:
    HookHandle installKeyboardHook(KeyboardHookProc proc) override;
    HookHandle installMouseHook(MouseHookProc proc) override;
    bool uninstallHook(HookHandle hook) override;
    bool isKeyDown(std::uint32_t vkCode) override;
    bool canSwallow() const override { return true; }
    void setHoldKeys(const std::vector<PhysicalKey>& keys, std::function<void()> inEffect = {}) override;

    // The hold keys last set.
    std::vector<PhysicalKey> holdKeys() const;

    // Runs the event through the hooks and returns the outcome. Waits until each hook procedure
    // has run on its thread; a hook whose thread no longer takes calls passes the event on. The
    // key's held state (isKeyDown) follows the fed keyboard events.
    HookResult feedKey(const KeyboardEvent& event);
    HookResult feedMouse(const MouseEvent& event);

    // Convenience: a key event by scan code (vkCode filled from it) or a mouse event; the time is
    // taken from a fake clock that advances by `step` ms with each event made here.
    KeyboardEvent key(std::uint32_t scanCode, bool down, bool extended = false);
    MouseEvent mouse(std::uint32_t message, Point point = {}, int wheelDelta = 0);
    void setTimeStep(std::uint32_t step);
    void setTime(std::uint32_t time);

    // Holds or releases a key without an event (Ctrl held before the hooks came, say).
    void setKeyDown(std::uint32_t vkCode, bool down);

    struct KeyRecord {
        KeyboardEvent event;
        HookResult result;
    };
    struct MouseRecord {
        MouseEvent event;
        HookResult result;
    };
    std::vector<KeyRecord> keyRecords() const;
    std::vector<MouseRecord> mouseRecords() const;
    void clearRecords();

    int keyboardHookCount() const;
    int mouseHookCount() const;

private:
    struct Hook {
        HookHandle handle = 0;
        ThreadId thread = 0;
        KeyboardHookProc keyboard;
        MouseHookProc mouse;
    };
    HookHandle add(Hook hook);
    template <class Event>
    HookResult runHooks(const Event& event, bool keyboard);
    std::vector<Hook> hooksNewestFirst(bool keyboard) const;

    mutable std::mutex mutex_;
    std::vector<Hook> hooks_;  // oldest first
    HookHandle nextHandle_ = 1;
    std::map<std::uint32_t, std::uint32_t> pressed_;  // physical key (scan, extended) -> its vk
    std::map<std::uint32_t, bool> scripted_;          // vk -> held by setKeyDown()
    std::vector<PhysicalKey> holdKeys_;
    std::vector<KeyRecord> keyRecords_;
    std::vector<MouseRecord> mouseRecords_;
    std::uint32_t time_ = 1000;
    std::uint32_t timeStep_ = 10;
};

}  // namespace platform
