// The keyboard hook: a low-level keyboard hook on a thread of its own (third of the controller's
// worker threads), the base of the program key's hot-keys. The hook procedure only decides (the
// key state machine, HotKeyEngine) and queues the hot-key's work on the keyboard hook's action
// worker (KeyboardHookActions), which runs it in the order of the keys.
#pragma once

#include "features/common/WorkerThread.h"
#include "platform/screen/input_hooks.h"

// The thread's body (param: {stop event, controller}): empties the pressed keys, starts the action
// worker, installs KeyboardHookProc, serves its messages until the stop event is set or a quit
// message comes, then removes the hook, ends the action worker and empties the pressed keys again.
int KeyboardHookThread(WorkerThreadParam* param);

// Runs on the keyboard-hook thread for every key event; passes or swallows it. Passes everything
// while no controller is published or the hook thread does not run.
platform::HookResult KeyboardHookProc(const platform::KeyboardEvent& event);
