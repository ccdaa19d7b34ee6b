#include "features/input/KeyboardHook.h"

#include <atomic>
#include <memory>
#include <string>

#include "features/common/GetNextMessage.h"
#include "features/input/HookActionQueue.h"
#include "features/input/HotKeyActions.h"
#include "features/input/HotKeyEngine.h"
#include "features/controller/ScreenFeatureController.h"
#include "shell/app/StepTrace.h"

namespace {

// Set while the hook thread runs; the engine is used on that thread only, the actions on the
// action worker only.
HotKeyEngine* hotKeys = nullptr;
std::shared_ptr<HotKeyActions> hotKeyWork;
platform::InputHooks* hookBackend = nullptr;  // the back end the hook is installed with

// The Ctrl keys held (bit 0 left, bit 1 right), as the hook's own events tell. The events reach
// the hook after the fact, so the keyboard's state of the moment may already be a later one.
unsigned controlKeys = 0;

// The /Mon/key bits whose keys the input hooks hold the keyboard with; ~0u: none set yet.
std::atomic<std::uint32_t> heldProgramKeys{~0u};

// Makes the program keys hold the keyboard while they are down, so that the keys used with them
// stay away from the other programs; done again when /Mon/key changed. The step trace records when
// the keys hold the keyboard.
void HoldProgramKeys(platform::InputHooks& hooks, std::uint32_t bits) {
    if (heldProgramKeys.exchange(bits) == bits) return;
    hooks.setHoldKeys(HotKeyEngine::ProgramKeys(bits), [bits] { TraceStep("program keys held " + std::to_string(bits)); });
}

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
    heldProgramKeys = ~0u;
    if (hook) hookBackend = hooks.get();
    if (hook && controller) HoldProgramKeys(*hooks, controller->programKey);

    ServeMessagesUntilStopped(*param);

    if (hook) {
        hookBackend = nullptr;
        hooks->setHoldKeys({});
        heldProgramKeys = ~0u;
        hooks->uninstallHook(hook);
    }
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
        if (hookBackend) HoldProgramKeys(*hookBackend, controller->programKey);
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
