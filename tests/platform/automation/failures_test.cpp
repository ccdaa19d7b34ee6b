// Injected failures of the fake back end reach the caller as the failed call's result, and every
// call is recorded.
#include <gtest/gtest.h>

#include "platform/fake/fake_automation.h"

using namespace platform;

namespace {

// Does nothing with events: the tests below only register and remove it, and need an object to
// pass.
class NullHandler : public AutomationEventHandler {
public:
    void handleAutomationEvent(const ElementPtr&, EventId) override {}
};

}  // namespace

TEST(InjectedFailures, HitOnlyTheNamedElementOperationAndArgument) {
    FakeAutomation fake;
    FakeNode& a = fake.root().add(controltype::Button, L"a").helpText(L"help");
    FakeNode& b = fake.root().add(controltype::Button, L"b");
    ElementPtr ea = fake.elementFor(a), eb = fake.elementFor(b);

    // Fails the next two reads of Name on "a". Only matching calls use up the count: the first
    // read takes one, the reads of HelpText and of "b" take none, the next read of Name takes the
    // second, and the one after that succeeds.
    fake.failCalls(L"a", "currentProperty", property::Name, 2, CallError::ElementNotAvailable);

    EXPECT_EQ(ea->currentName().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(ea->getCurrent<std::wstring>(property::HelpText).value(), L"help");  // other property
    EXPECT_EQ(eb->currentName().value(), L"b");                                     // other element
    EXPECT_EQ(ea->currentName().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(ea->currentName().value(), L"a");  // used up after two calls

    // With -1 as the count the failure is not used up by a call: both reads below time out, and it
    // takes clearFailures() to end it.
    fake.failCalls(L"", "focusedElement", -1, -1, CallError::Timeout);
    EXPECT_EQ(fake.getFocusedElement().error(), CallError::Timeout);
    EXPECT_EQ(fake.getFocusedElement().error(), CallError::Timeout);
    fake.clearFailures();
    EXPECT_TRUE(fake.getFocusedElement().ok());
}

TEST(InjectedFailures, TextCallsFailPerUnit) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit").text(L"one two\nthree");
    auto text = fake.elementFor(edit)->getCurrentPatternAs<TextPattern>().value();
    TextRangePtr r = text->documentRange().value();

    // For this operation the argument is the text unit, so expanding to a line fails while
    // expanding to a character still works.
    fake.failCalls(L"edit", "Range.expand", static_cast<int>(TextUnit::Line));
    EXPECT_TRUE(r->expandToEnclosingUnit(TextUnit::Line).failed());
    EXPECT_TRUE(r->expandToEnclosingUnit(TextUnit::Character).ok());
    // The range began as the whole text. Expanding to a character keeps the one at its start, the
    // "o" of "one".
    EXPECT_EQ(r->getText().value(), L"o");

    fake.failCalls(L"edit", "Text.rangeFromPoint");
    EXPECT_TRUE(text->rangeFromPoint({0, 0}).failed());
    // A count of 1 fails the first comparison only. The second one works and finds two separately
    // fetched elements of one node equal.
    fake.failCalls(L"edit", "compareElements", -1, 1);
    EXPECT_TRUE(fake.compareElements(fake.elementFor(edit), fake.elementFor(edit)).failed());
    EXPECT_TRUE(fake.compareElements(fake.elementFor(edit), fake.elementFor(edit)).value());
}

TEST(InjectedFailures, RegistrationsFailPerEvent) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    auto handler = std::make_shared<NullHandler>();
    // Here the argument is the event id, so the same handler on the same element can still be
    // registered for TextChanged.
    fake.failCalls(L"edit", "addAutomationEventHandler", eventid::TextSelectionChanged);

    EXPECT_TRUE(fake.addAutomationEventHandler(eventid::TextSelectionChanged, fake.elementFor(edit),
                                               TreeScope::Subtree, nullptr, handler).failed());
    EXPECT_TRUE(fake.addAutomationEventHandler(eventid::TextChanged, fake.elementFor(edit), TreeScope::Subtree,
                                               nullptr, handler).ok());
    // 1 and not 2: the registration that failed left nothing behind.
    EXPECT_EQ(fake.handlerCount(), 1u);
    // Removing what was never registered fails too.
    EXPECT_TRUE(fake.removeAutomationEventHandler(eventid::TextSelectionChanged, fake.elementFor(edit), handler).failed());
}

TEST(CallLog, RecordsOperationElementAndArgument) {
    FakeAutomation fake;
    FakeNode& a = fake.root().add(controltype::Button, L"a");
    // Drops whatever building the tree has logged. Fetching the element afterwards adds no entry
    // either, so exactly the three calls below are expected.
    fake.clearCalls();
    ElementPtr e = fake.elementFor(a);
    // Logged under the general operation: currentName() appears as "currentProperty" with
    // property::Name as its argument, just as rawParent() appears as "parent". Injected failures
    // name operations in the same way.
    e->currentName();
    e->getCurrentPattern(pattern::Invoke);
    e->rawParent();

    auto calls = fake.calls();
    // Ends the test on a wrong size, because the checks below index the first three entries.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].element, L"a");
    EXPECT_EQ(calls[0].operation, "currentProperty");
    EXPECT_EQ(calls[0].arg, property::Name);
    EXPECT_EQ(calls[1].arg, pattern::Invoke);
    EXPECT_EQ(calls[2].operation, "parent");
    EXPECT_EQ(fake.countCalls("currentProperty", L"a"), 1);
    EXPECT_EQ(fake.countCalls("currentProperty", L"b"), 0);
}
