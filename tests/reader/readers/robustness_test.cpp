// The readers after a failure inside a reading: an element whose calls throw leaves every gate and
// lock free, and the next reading goes on.
#include <new>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "reader/readers/ReaderEventHandlers.h"
#include "reader/readers/ReaderState.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

// An element whose every call throws (memory exhausted in the middle of a reading).
class ThrowingElement : public platform::AutomationElement {
public:
    // Throws instead of returning a failed CallResult, so a caller that only checks results does
    // not handle it: the exception unwinds through whatever locks the reading holds.
    platform::CallResult<platform::PropertyValue> getCurrentPropertyValue(platform::PropertyId) override {
        throw std::bad_alloc();
    }
    platform::CallResult<platform::PropertyValue> getCachedPropertyValue(platform::PropertyId) override {
        throw std::bad_alloc();
    }
    platform::CallResult<platform::PatternPtr> getCurrentPattern(platform::PatternId) override { throw std::bad_alloc(); }
    platform::CallResult<platform::PatternPtr> getCachedPattern(platform::PatternId) override { throw std::bad_alloc(); }
    platform::CallResult<std::vector<std::int32_t>> runtimeId() override { throw std::bad_alloc(); }
    platform::CallResult<platform::ElementPtr> buildUpdatedCache(const platform::CacheRequest&) override {
        throw std::bad_alloc();
    }
    platform::CallResult<platform::ElementPtr> rawParent() override { throw std::bad_alloc(); }
    platform::CallResult<platform::ElementPtr> rawFirstChild() override { throw std::bad_alloc(); }
    platform::CallResult<platform::ElementPtr> rawLastChild() override { throw std::bad_alloc(); }
    platform::CallResult<platform::ElementPtr> rawNextSibling() override { throw std::bad_alloc(); }
    platform::CallResult<platform::ElementPtr> rawPreviousSibling() override { throw std::bad_alloc(); }
};

// Tries the section rather than entering it, so one left locked by another thread gives false
// instead of hanging the test. It leaves at once on success, so the probe itself holds nothing.
bool Free(platform::CriticalSection& section) {
    if (!section.tryEnter()) return false;
    section.leave();
    return true;
}

TEST_F(ReaderTest, ThrowingElementsLeaveTheReadersFree) {
    ScreenFeatureController& c = StartReader();
    auto broken = std::make_shared<ThrowingElement>();
    c.PushEventQueue(broken, 2);
    c.PushTextQueue(broken, 1);
    // Both queues are filled and emptied on other paths than this check, so each is looked at
    // under its own lock. The locks go when the lambda returns, before the next pump.
    ASSERT_TRUE(PumpUntil([&] {
        platform::CriticalSectionLock events(c.eventQueueLock);
        platform::CriticalSectionLock texts(c.textQueueLock);
        return c.eventQueue.empty() && c.textQueue.empty();
    }));
    // An empty queue does not show that the reading of its last element is over, so the gates are
    // polled until they come free rather than tested once.
    EXPECT_TRUE(PumpUntil([&] {
        return Free(c.eventQueueGate) && Free(c.textQueueGate) && Free(c.eventQueueLock) && Free(c.textQueueLock);
    }));
    // The handlers drop a throwing sender too.
    for (platform::EventId id : {platform::eventid::TextSelectionChanged, platform::eventid::TextChanged,
                                 platform::eventid::ElementSelected})
        CurrentReaderHandlers().event->handleAutomationEvent(broken, id);
    // Called directly on the test's thread, like the event handler above: an exception that
    // escaped a handler would end this test as a failure before the last reading is tried.
    CurrentReaderHandlers().focus->handleFocusChangedEvent(broken);
    CurrentReaderHandlers().property->handlePropertyChangedEvent(broken, platform::property::Name, {});
    // The next reading goes on.
    EXPECT_THAT(FocusAndHear(L"dialog.cancel"), ::testing::HasSubstr(L"Cancel"));
}

}  // namespace
