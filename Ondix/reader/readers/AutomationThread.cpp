/*
 * Runs the reader's thread from start to end. AutomationThread attaches to the input desktop, lets
 * SetUp make the accessibility objects, register the event handlers and start the three timers,
 * then serves messages until it is told to stop and hands over to TearDown. The handlers are kept
 * in the shared reader state, from which both registration and removal fetch them, and the objects
 * are published through the controller for the timer callbacks. The order matters: the objects are
 * published before a handler is registered, and the timers end before the objects are withdrawn.
 */
#include "reader/readers/AutomationThread.h"

#include "features/common/GetNextMessage.h"
#include "features/controller/ScreenFeatureController.h"
#include <mutex>

#include "platform/automation/automation.h"
#include "platform/automation/call_deadline.h"
#include "platform/core/desktop.h"
#include "platform/core/thread_name.h"
#include "platform/core/work_timer.h"
#include "reader/readers/EventQueueReading.h"
#include "reader/readers/PointerReading.h"
#include "reader/readers/ReaderEventHandlers.h"
#include "reader/readers/ReaderState.h"
#include "reader/readers/TextQueueReading.h"

namespace {

// The long-function flag tells the timer pool that a callback may take a while, as a reading does
// when it waits for a slow application.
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

// Fills `objects` step by step and returns at the first failure, so after false it may be partly
// filled; SetUp publishes it only after true.
bool MakeAutomationObjects(ScreenFeatureController::AutomationObjects& objects) {
    objects.automation = platform::automation();
    platform::Automation& automation = *objects.automation;
    auto base = automation.createCacheRequest();
    if (base.failed() || base.value()->addProperty(platform::property::NativeWindowHandle).failed()) return false;
    objects.baseCacheRequest = base.value();
    // The clone carries NativeWindowHandle along, so the full request caches it too, while the
    // base request stays with that single property.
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
    // This condition matches elements whose window handle is 0; its negation below gives the
    // walker that visits only elements with a window of their own. An element with handle 0 is
    // passed over, one with handle 0x5012 is visited.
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

// The custom item properties applications may publish.
void RegisterItemProperties(platform::Automation& automation) {
    auto count = automation.registerProperty(L"ItemCount", platform::PropertyType::Int);
    // An id of 0 stands for a property that could not be registered; the setup goes on without it.
    itemCountPropertyId = count.ok() ? count.value() : 0;
    auto index = automation.registerProperty(L"ItemIndex", platform::PropertyType::Int);
    itemIndexPropertyId = index.ok() ? index.value() : 0;
}

// Serves both SetUp and READER_MSG_ADD_STRUCTURE_HANDLER. A handler already in the shared state is
// reused; once RemoveStructureHandler has cleared it, a new one is made and stored before it is
// registered, so that a later removal finds the very object that was added.
void AddStructureHandler(const ScreenFeatureController::AutomationObjects& objects) {
    ReaderHandlers handlers = CurrentReaderHandlers();
    if (!handlers.structure) {
        handlers.structure = std::make_shared<StructureHandler>();
        SetStructureHandler(handlers.structure);
    }
    objects.automation->addStructureChangedEventHandler(objects.rootElement, platform::TreeScope::Subtree,
                                                        objects.cacheRequest.get(), handlers.structure);
}

void RemoveStructureHandler(const ScreenFeatureController::AutomationObjects& objects) {
    ReaderHandlers handlers = CurrentReaderHandlers();
    if (!handlers.structure) return;
    // Removal has to name the same root and handler as the registration did, so the shared pointer
    // is cleared only afterwards.
    objects.automation->removeStructureChangedEventHandler(objects.rootElement, handlers.structure);
    SetStructureHandler(nullptr);
}

// The timers sleep while their work is done and are woken by what queues work (WakeReader).
void StartReaderTimers(ScreenFeatureController& controller) {
    controller.pointerMoved = false;
    auto timers = platform::timerQueues();
    // Pairs a callback with the test that tells whether it has work waiting. A record whose handle
    // is already set is left alone, so a running timer is not started twice.
    auto start = [&](QueueTimer& record, void (*callback)(), bool (*pending)()) {
        if (record.timer.load()) return;
        platform::startWorkTimer(timers, record.queue, record.timer, platform::TimerCallback(callback),
                                 platform::WorkWaiting(pending), kReaderTickMs, kReaderTimerFlags);
    };
    start(controller.pointerReadingTimer, OnPointerReadingTimer, PointerReadingPending);
    start(controller.eventQueueTimer, OnEventQueueTimer, EventQueuePending);
    start(controller.textQueueTimer, OnTextQueueTimer, TextQueuePending);

    // The focus-bound handlers start on the element that has the focus now, unless a focus gain was
    // handled while it was looked for (a search of a large window takes a while): that one is newer.
    auto objects = controller.GetAutomationObjects();
    auto focus = objects.automation->getFocusedElement(objects.cacheRequest.get());
    if (focus.ok() && focus.value()) {
        // Taken only after the search, so a slow application does not hold up others waiting for
        // the lock. The handlers and `focusEventElement` change together under it, and TearDown
        // relies on that to take the handlers off the right element.
        std::lock_guard<std::mutex> guard(focusMoveLock);
        if (!focusEventElement) {
            AddFocusBoundHandlers(focus.value());
            focusEventElement = focus.value();
        }
    }
}

void StopReaderTimers(ScreenFeatureController& controller) {
    auto timers = platform::timerQueues();
    for (QueueTimer* record :
         {&controller.textQueueTimer, &controller.eventQueueTimer, &controller.pointerReadingTimer}) {
        // The handle is swapped for 0 before the timer is deleted, so a second stop finds nothing
        // to delete and a later start sees a free record. The `true` makes the deletion wait for a
        // callback under way, so none still uses the queues and objects that TearDown releases
        // next.
        platform::TimerHandle timer = record->timer.exchange(0);
        if (timer) timers->deleteTimer(record->queue, timer, true);
    }
    controller.pointerMoved = false;
}

// Entries still queued are dropped unread, and with them the references to their elements.
void ReleaseQueue(platform::CriticalSection& lock, std::deque<QueuedElement>& queue) {
    platform::CriticalSectionLock guard(lock);
    std::deque<QueuedElement>().swap(queue);  // gives the drained queue's storage back
}

// Sets the reader up; false when a step that the reader cannot do without fails (nothing is then
// registered and no timer runs).
bool SetUp(ScreenFeatureController& controller, ScreenFeatureController::AutomationObjects& objects) {
    if (!MakeAutomationObjects(objects)) return false;
    SetReaderHandlers({std::make_shared<EventHandler>(), std::make_shared<FocusHandler>(),
                       std::make_shared<PropertyHandler>(), std::make_shared<StructureHandler>()});
    controller.SetAutomationObjects(objects);
    platform::Automation& automation = *objects.automation;
    const platform::CacheRequest* cache = objects.cacheRequest.get();
    ReaderHandlers handlers = CurrentReaderHandlers();
    // The focus handler is the one registration here whose failure ends the setup; the objects and
    // handlers published just above are then withdrawn again.
    if (automation.addFocusChangedEventHandler(cache, handlers.focus).failed()) {
        controller.SetAutomationObjects({});
        SetReaderHandlers({});
        return false;
    }
    if (controller.subtitleMode > 0) AddStructureHandler(objects);
    RegisterItemProperties(automation);
    for (platform::EventId id : {platform::eventid::MenuOpened, platform::eventid::ElementAddedToSelection,
                                 platform::eventid::ElementRemovedFromSelection, platform::eventid::ElementSelected})
        automation.addAutomationEventHandler(id, objects.rootElement, platform::TreeScope::Subtree, cache,
                                             handlers.event);
    // Comes last because the callbacks work on the published objects, and the start itself fetches
    // them from the controller to look for the focused element.
    StartReaderTimers(controller);
    return true;
}

// Runs on the reader's thread after its message loop. Once the timers have ended, the handlers are
// taken off while the shared state can still name them; only then are the objects, the reading
// memory and the queued elements released.
void TearDown(ScreenFeatureController& controller, const ScreenFeatureController::AutomationObjects& objects) {
    // Readings under way give up their calls now (a hung application would hold them to their
    // budget): the timers' end below waits for them.
    platform::CallDeadline::expireAll();
    StopReaderTimers(controller);
    platform::Automation& automation = *objects.automation;
    ReaderHandlers handlers = CurrentReaderHandlers();
    automation.removeFocusChangedEventHandler(handlers.focus);
    if (controller.subtitleMode > 0) RemoveStructureHandler(objects);
    {
        std::lock_guard<std::mutex> guard(focusMoveLock);
        if (focusEventElement) RemoveFocusBoundHandlers(focusEventElement);
    }
    // Also ends the menu and selection registrations made in SetUp, which are not removed one by
    // one.
    automation.removeAllEventHandlers();
    SetReaderHandlers({});
    controller.SetAutomationObjects({});
    ReleaseReaderMemory();
    ReleasePointerReaderMemory();
    ReleaseQueue(controller.eventQueueLock, controller.eventQueue);
    ReleaseTextReaderMemory();
    ReleaseQueue(controller.textQueueLock, controller.textQueue);
    platform::CallDeadline::resumeAll();  // a reader started again reads with full budgets
}

// Runs one thread message; a failure inside it ends only that message.
void ServeMessage(const platform::Message& message, const ScreenFeatureController::AutomationObjects& objects) {
    // Thread messages carry no window; a message for a window is left to dispatchMessage in the
    // loop.
    if (message.window != 0) return;
    try {
        switch (message.message) {
        case READER_MSG_ADD_STRUCTURE_HANDLER: AddStructureHandler(objects); break;
        case READER_MSG_REMOVE_STRUCTURE_HANDLER: RemoveStructureHandler(objects); break;
        case READER_MSG_READ_TEXT_QUEUE: ProcessTextQueue(); break;
        default: break;
        }
    } catch (...) {
    }
}

}  // namespace

int AutomationThread(WorkerThreadParam* param) {
    platform::nameThisThread("Ondix reader");
    if (!platform::desktop()->attachThreadToInputDesktop()) return 0;
    ScreenFeatureController& controller = *param->owner;
    // Set before the setup, so the id is there early for those who post to this thread; what they
    // send is served only once the loop below runs.
    controller.automationThreadId = platform::currentThreadId();

    ScreenFeatureController::AutomationObjects objects;
    // A failed setup ends the thread without TearDown, since SetUp has already withdrawn whatever
    // it published.
    if (!SetUp(controller, objects)) return 0;

    platform::Message message;
    // The stop event is tested between messages, so one being served is finished first. A 0 from
    // GetNextMessage ends the loop as well, and both ways lead to TearDown.
    while (!param->stopEvent->isSet()) {
        if (GetNextMessage(message) == 0) break;
        ServeMessage(message, objects);
        platform::dispatchMessage(message);
    }

    TearDown(controller, objects);
    return 0;
}
