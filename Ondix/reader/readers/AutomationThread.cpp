#include "reader/readers/AutomationThread.h"

#include "features/common/GetNextMessage.h"
#include "features/controller/ScreenFeatureController.h"
#include "platform/automation/automation.h"
#include "platform/core/desktop.h"
#include "reader/readers/EventQueueReading.h"
#include "reader/readers/PointerReading.h"
#include "reader/readers/TextQueueReading.h"

namespace {

constexpr std::uint32_t kReaderTimerFlags = platform::WT_EXECUTELONGFUNCTION |
                                            platform::WT_TRANSFER_IMPERSONATION |
                                            platform::WT_EXECUTEINUITHREAD;  // 0x112

// The cache request every element of the reader is fetched with.
const platform::PropertyId kCachedProperties[] = {
    platform::property::FrameworkId,          platform::property::AutomationId,
    platform::property::ClassName,            platform::property::ControlType,
    platform::property::ProviderDescription,  platform::property::ProcessId,
    platform::property::IsTextPatternAvailable, platform::property::IsTextPattern2Available,
    platform::property::IsContentElement,     platform::property::IsControlElement,
    platform::property::Name,                 platform::property::LocalizedControlType,
};

}  // namespace

bool MakeAutomationObjects(ScreenFeatureController::AutomationObjects& objects) {
    objects.automation = platform::automation();
    platform::Automation& automation = *objects.automation;
    auto base = automation.createCacheRequest();
    if (base.failed() || base.value()->addProperty(platform::property::NativeWindowHandle).failed()) return false;
    objects.baseCacheRequest = base.value();
    objects.cacheRequest = objects.baseCacheRequest->clone();
    for (platform::PropertyId id : kCachedProperties)
        if (objects.cacheRequest->addProperty(id).failed()) return false;
    if (objects.cacheRequest->addPattern(platform::pattern::Text).failed() ||
        objects.cacheRequest->addPattern(platform::pattern::Text2).failed())
        return false;

    auto root = automation.getRootElement(objects.cacheRequest.get());
    if (root.failed() || !root.value()) return false;
    objects.rootElement = root.value();

    auto raw = automation.rawViewWalker();
    auto hasWindow = automation.createPropertyCondition(platform::property::NativeWindowHandle, std::int32_t{0});
    if (raw.failed() || hasWindow.failed()) return false;
    auto notZero = automation.createNotCondition(hasWindow.value());
    if (notZero.failed()) return false;
    auto window = automation.createTreeWalker(notZero.value());
    auto control = automation.controlViewWalker();
    auto content = automation.contentViewWalker();
    if (window.failed() || control.failed() || content.failed()) return false;
    objects.rawViewWalker = raw.value();
    objects.windowWalker = window.value();
    objects.controlViewWalker = control.value();
    objects.contentViewWalker = content.value();
    return true;
}

namespace {

void StartReaderTimers(ScreenFeatureController& controller) {
    controller.pointerMoved = false;
    auto timers = platform::timerQueues();
    auto start = [&](QueueTimer& record, void (*callback)()) {
        if (record.timer.load()) return;
        record.timer = timers->createTimer(record.queue, platform::TimerCallback(callback), 0, 16, kReaderTimerFlags);
    };
    start(controller.pointerReadingTimer, OnPointerReadingTimer);
    start(controller.eventQueueTimer, OnEventQueueTimer);
    start(controller.textQueueTimer, OnTextQueueTimer);
}

void StopReaderTimers(ScreenFeatureController& controller) {
    auto timers = platform::timerQueues();
    for (QueueTimer* record :
         {&controller.textQueueTimer, &controller.eventQueueTimer, &controller.pointerReadingTimer}) {
        platform::TimerHandle timer = record->timer.exchange(0);
        if (timer) timers->deleteTimer(record->queue, timer, true);
    }
    controller.pointerMoved = false;
}

void ReleaseQueue(platform::CriticalSection& lock, std::deque<QueuedElement>& queue,
                  std::deque<QueuedElement>& spare) {
    platform::CriticalSectionLock guard(lock);
    queue.clear();
    queue.swap(spare);  // gives the drained queue's storage back
}

}  // namespace

int AutomationThread(WorkerThreadParam* param) {
    if (!platform::desktop()->attachThreadToInputDesktop()) return 0;
    ScreenFeatureController& controller = *param->owner;
    controller.automationThreadId = platform::currentThreadId();

    ScreenFeatureController::AutomationObjects objects;
    if (!MakeAutomationObjects(objects)) return 0;
    controller.SetAutomationObjects(objects);
    // The reader's event handlers register here once the reader is built.
    StartReaderTimers(controller);

    platform::Message message;
    while (!param->stopEvent->isSet()) {
        if (GetNextMessage(message) == 0) break;
        if (message.window == 0 && message.message == READER_MSG_READ_TEXT_QUEUE) ProcessTextQueue();
        platform::dispatchMessage(message);
    }

    StopReaderTimers(controller);
    controller.SetAutomationObjects({});
    ReleaseQueue(controller.eventQueueLock, controller.eventQueue, controller.spareQueue);
    ReleaseQueue(controller.textQueueLock, controller.textQueue, controller.spareQueue);
    return 0;
}
