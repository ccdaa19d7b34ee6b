// The UI Automation thread: what it registers at the start, how the focus-bound registrations
// follow the focus, its thread messages, a failed set-up, and its teardown.
#include <thread>

#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/core/messages.h"
#include "reader/readers/AutomationThread.h"
#include "reader/readers/ReaderState.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

constexpr platform::EventId kRootEvents[] = {20003, 20010, 20011, 20012};

int RootEventRegistrations(platform::FakeAutomation& desktop) {
    int count = 0;
    for (const platform::FakeCall& call : desktop.calls())
        if (call.operation == "addAutomationEventHandler")
            for (platform::EventId id : kRootEvents) count += call.arg == id ? 1 : 0;
    return count;
}

TEST_F(ReaderTest, RegistersAtStartFollowsTheFocusAndRemovesAllAtTeardown) {
    ScreenFeatureController& c = StartReader();
    // The automation thread registers the focus's text handlers after its property handler, which is
    // all StartReader waits for.
    PumpUntil([&] {
        return RootEventRegistrations(desktop()) >= 4 &&
               desktop().countCalls("addAutomationEventHandler", L"editor.text") >= 2;
    });
    EXPECT_EQ(desktop().countCalls("addFocusChangedEventHandler"), 1);
    EXPECT_EQ(RootEventRegistrations(desktop()), 4);
    EXPECT_EQ(desktop().countCalls("addAutomationEventHandler", L"editor.text"), 2);  // text changed, caret
    EXPECT_EQ(desktop().countCalls("addStructureChangedEventHandler"), 0);             // subtitles off
    EXPECT_NE(itemIndexPropertyId.load(), 0);
    EXPECT_NE(itemCountPropertyId.load(), 0);
    EXPECT_NE(itemIndexPropertyId.load(), itemCountPropertyId.load());
    EXPECT_TRUE(c.ReaderTimersExist());

    desktop().setFocus(&desktop().node(L"dialog.save"));
    ASSERT_TRUE(PumpUntil([&] { return NetPropertyRegistrations(L"dialog.save") == 1; }));
    EXPECT_EQ(NetPropertyRegistrations(L"editor.text"), 0);
    EXPECT_EQ(desktop().countCalls("removeAutomationEventHandler", L"editor.text"), 2);

    // The focus coming back to the registered element changes nothing.
    desktop().raiseFocusChanged(desktop().node(L"dialog.save"));
    desktop().waitForEvents();
    EXPECT_EQ(desktop().countCalls("addPropertyChangedEventHandler", L"dialog.save"), 1);

    Close();
    EXPECT_FALSE(c.ReaderTimersExist());
    EXPECT_EQ(desktop().handlerCount(), 0u);
    EXPECT_EQ(desktop().countCalls("removeFocusChangedEventHandler"), 1);
    EXPECT_EQ(NetPropertyRegistrations(L"dialog.save"), 0);
    EXPECT_TRUE(c.eventQueue.empty());
    EXPECT_TRUE(c.textQueue.empty());
}

TEST_F(ReaderTest, SubtitleMessagesAddAndRemoveTheStructureHandler) {
    ScreenFeatureController& c = StartReader();
    c.subtitleMode = 1;
    ASSERT_TRUE(platform::postThreadMessage(c.automationThreadId, READER_MSG_ADD_STRUCTURE_HANDLER));
    ASSERT_TRUE(PumpUntil([&] { return desktop().countCalls("addStructureChangedEventHandler") == 1; }));
    c.subtitleMode = 0;
    ASSERT_TRUE(platform::postThreadMessage(c.automationThreadId, READER_MSG_REMOVE_STRUCTURE_HANDLER));
    ASSERT_TRUE(PumpUntil([&] { return desktop().countCalls("removeStructureChangedEventHandler") == 1; }));
    // The text-queue message runs the caret reader on the thread; the thread goes on serving.
    ASSERT_TRUE(platform::postThreadMessage(c.automationThreadId, READER_MSG_READ_TEXT_QUEUE));
    c.subtitleMode = 2;
    ASSERT_TRUE(platform::postThreadMessage(c.automationThreadId, READER_MSG_ADD_STRUCTURE_HANDLER));
    ASSERT_TRUE(PumpUntil([&] { return desktop().countCalls("addStructureChangedEventHandler") == 2; }));
    Close();
    EXPECT_EQ(desktop().handlerCount(), 0u);
}

// A set-up step that fails leaves the reader silent: no handler, no timer.
class FailedSetUpTest : public ReaderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailedSetUpTest, LeavesNoHandlerAndNoTimer) {
    desktop().failCalls(L"", GetParam());
    ScreenFeatureController& c = Start();
    ASSERT_TRUE(PumpUntil([&] { return c.automationWorker.Ended(); }));
    EXPECT_GT(desktop().countCalls(GetParam()), 0);
    EXPECT_EQ(desktop().handlerCount(), 0u);
    EXPECT_FALSE(c.ReaderTimersExist());
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedSetUpTest,
                         ::testing::Values("createCacheRequest", "rootElement", "rawViewWalker", "createCondition",
                                           "createTreeWalker", "controlViewWalker", "contentViewWalker",
                                           "addFocusChangedEventHandler"));

// Without a registrar the ids stay 0 and the reader still works.
TEST_F(ReaderTest, NoRegistrarLeavesTheItemIdsZero) {
    desktop().failCalls(L"", "registerProperty");
    ScreenFeatureController& c = StartReader();
    EXPECT_EQ(itemIndexPropertyId.load(), 0);
    EXPECT_EQ(itemCountPropertyId.load(), 0);
    EXPECT_TRUE(c.ReaderTimersExist());
    EXPECT_NE(FocusAndHear(L"list.notes"), L"");
}

// Focus changes delivered on several threads at once end with the registrations on one element.
class ConcurrentFocusTest : public ReaderTest {
protected:
    ConcurrentFocusTest() : ReaderTest(4) {}
};

TEST_F(ConcurrentFocusTest, RegistrationsEndOnOneElement) {
    StartReader();
    const wchar_t* keys[] = {L"dialog.save", L"dialog.cancel", L"list.report", L"list.notes", L"list.photo",
                             L"tree.home", L"tree.music", L"dialog.discard"};
    std::vector<std::thread> raisers;
    for (int t = 0; t < 4; ++t)
        raisers.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                platform::FakeNode& node = desktop().node(keys[(t * 3 + i) % 8]);
                desktop().setFocus(&node, false);
                desktop().raiseFocusChanged(node);
            }
        });
    for (std::thread& raiser : raisers) raiser.join();
    desktop().waitForEvents();
    int registered = 0;
    for (const wchar_t* key : keys) {
        const int net = NetPropertyRegistrations(key);
        EXPECT_GE(net, 0) << key;
        registered += net;
    }
    registered += NetPropertyRegistrations(L"editor.text");
    EXPECT_EQ(registered, 1);
}

}  // namespace
