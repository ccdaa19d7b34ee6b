#include "features/input/KeyboardHook.h"

#include <memory>

#include "features/common/GetNextMessage.h"
#include "features/input/HookActionQueue.h"
#include "features/input/HotKeyActions.h"
#include "features/input/HotKeyEngine.h"
#include "features/controller/ScreenFeatureController.h"

namespace {

// Set while the hook thread runs; the engine is used on that thread only, the actions on the
// action worker only.
HotKeyEngine* hotKeys = nullptr;
std::shared_ptr<HotKeyActions> hotKeyWork;

// The Ctrl keys held (bit 0 left, bit 1 right), as the hook's own events tell. The events reach
// the hook after the fact, so the keyboard's state of the moment may already be a later one.
unsigned controlKeys = 0;

bool TrackControl(const platform::KeyboardEvent& event) {
    if (platform::mapScanCodeToVirtualKey(event.scanCode) == platform::VK_CONTROL) {
        const unsigned bit = event.extended ? 2u : 1u;
        controlKeys = event.isDown() ? (controlKeys | bit) : (controlKeys & ~bit);
    }
    return controlKeys != 0;
}

}  // namespace

int KeyboardHookThread(WorkerThreadParam* param) {
    ScreenFeatureController* controller = param->owner ? param->owner : ScreenFeatureController::Published();
    if (controller) controller->pressedKeys.clear();

    HookActionQueue& actions = KeyboardHookActions();
    actions.Start();
    std::unique_ptr<HotKeyEngine> engine;
    if (controller) {
        engine = std::make_unique<HotKeyEngine>(controller->pressedKeys, controller->programKeyDown,
                                                controller->readingSuspended);
    }
    hotKeys = engine.get();
    hotKeyWork = std::make_shared<HotKeyActions>();

    auto hooks = platform::inputHooks();
    controlKeys = hooks->isKeyDown(platform::VK_CONTROL) ? 1u : 0u;
    platform::HookHandle hook = hooks->installKeyboardHook(KeyboardHookProc);

    ServeMessagesUntilStopped(*param);

    if (hook) hooks->uninstallHook(hook);
    actions.Stop();  // what was not begun is dropped; a running action is waited for
    hotKeys = nullptr;
    hotKeyWork.reset();
    if (controller) {
        controller->pressedKeys.clear();
        controller->programKeyDown = false;
    }
    return 0;
}

platform::HookResult KeyboardHookProc(const platform::KeyboardEvent& event) {
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    if (!controller || !hotKeys) return platform::HookResult::Pass;
    try {
        const bool control = TrackControl(event);
        const HotKeyOutcome outcome = hotKeys->Handle(event, controller->programKey, control);
        if (outcome.action.command != HotKeyCommand::None) {
            KeyboardHookActions().Post([work = hotKeyWork, action = outcome.action] {
                if (ScreenFeatureController* c = ScreenFeatureController::Published()) work->Run(*c, action);
            });
        }
        return outcome.result;
    } catch (...) {
        return platform::HookResult::Pass;  // a failure in the handling never holds a key back
    }
}
