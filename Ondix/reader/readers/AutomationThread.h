// The UI Automation thread, first of the controller's worker threads: it owns the accessibility
// objects the screen reader uses (automation object, root element, walkers, cache requests), runs
// the reader's three timers while it lives (16 ms while they have work, asleep without), and serves
// the reader's thread messages.
#pragma once

#include <cstdint>

#include "features/common/WorkerThread.h"
#include "features/controller/ScreenFeatureController.h"

// Thread messages of the UI Automation thread (posted to ScreenFeatureController::automationThreadId).
constexpr std::uint32_t READER_MSG_ADD_STRUCTURE_HANDLER = 11025;
constexpr std::uint32_t READER_MSG_REMOVE_STRUCTURE_HANDLER = 11026;
constexpr std::uint32_t READER_MSG_READ_TEXT_QUEUE = 11029;

// Makes the accessibility objects on the installed back end (platform::automation()): the cache
// request every element of the reader is fetched with, the desktop root and the walkers; false
// when one of them cannot be made.
bool MakeAutomationObjects(ScreenFeatureController::AutomationObjects& objects);

// The thread's body (param: {stop event, controller}); returns 0.
int AutomationThread(WorkerThreadParam* param);
