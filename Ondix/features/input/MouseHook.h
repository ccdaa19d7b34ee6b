// The mouse hook: a low-level mouse hook on a thread of its own (last of the controller's worker
// threads), the base of the window gestures and of reading under the pointer; and the controller's
// window-follow step (every 16 ms while a drag asks for it) that drags the foreground window along.
//
// While the program key and Ctrl are held, a left click maximises the foreground window on the
// monitor under the pointer (or restores a maximised one around the pointer), a right click
// minimises it, a middle click closes it, the wheel makes it larger or smaller around the pointer
// and moving the mouse drags it. With the program key alone the wheel scrolls the larger text. The
// hook procedure only decides; the window work runs on the mouse hook's action worker
// (MouseHookActions) and on the follow timer.
#pragma once

#include "features/common/WorkerThread.h"
#include "platform/screen/input_hooks.h"

// The thread's body (param: {stop event, no owner}): starts the action worker, installs
// MouseHookProc, serves its messages until the stop event is set or a quit message comes, then
// removes the hook and ends the action worker.
int MouseHookThread(WorkerThreadParam* param);

// Runs on the mouse-hook thread for every mouse event; passes or swallows it.
platform::HookResult MouseHookProc(const platform::MouseEvent& event);

// The 16 ms window-follow step (timer-queue callback of the controller's follow timer).
void OnWindowFollowTimer();
