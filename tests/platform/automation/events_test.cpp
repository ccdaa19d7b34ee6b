// Event handlers of the fake back end: delivery threads, scopes, caches, removal while running.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "platform/fake/fake_automation.h"
#include "test_support.h"

using namespace platform;
using testsupport::waitFor;

namespace {

// Records each call: the thread it ran on and the sender's name (cached when it can be read).
class Recorder {
public:
    // The lock covers all three vectors, so the entries at one index belong to the same call even
    // when several threads deliver. A failed cachedName() is stored as "<uncached>", which lets a
    // test tell a missing cache from a sender's real name.
    void record(const ElementPtr& sender, int what) {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.push_back(std::this_thread::get_id());
        auto cached = sender->cachedName();
        names.push_back(cached.ok() ? cached.value() : L"<uncached>");
        whats.push_back(what);
    }
    // Takes the lock because a test may poll this while a delivery thread is still recording.
    // Reading the public vectors directly takes no lock, so delivery must be over by then.
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return names.size();
    }
    std::vector<std::thread::id> threads;
    std::vector<std::wstring> names;
    std::vector<int> whats;

private:
    std::mutex mutex_;
};

// A focus change carries no event id, so 0 fills its place in whats and keeps the three vectors
// the same length.
class FocusRecorder : public FocusChangedEventHandler, public Recorder {
public:
    void handleFocusChangedEvent(const ElementPtr& sender) override { record(sender, 0); }
};

class EventRecorder : public AutomationEventHandler, public Recorder {
public:
    void handleAutomationEvent(const ElementPtr& sender, EventId id) override { record(sender, id); }
};

class PropertyRecorder : public PropertyChangedEventHandler, public Recorder {
public:
    // The base's mutex is private, so the values have a lock of their own. record() has already
    // let go of its lock when the value is stored: a count() of 1 does not yet mean that values[0]
    // exists, so wait for the events before reading it.
    void handlePropertyChangedEvent(const ElementPtr& sender, PropertyId id, const PropertyValue& value) override {
        record(sender, id);
        std::lock_guard<std::mutex> lock(valueMutex);
        values.push_back(value);
    }
    std::mutex valueMutex;
    std::vector<PropertyValue> values;
};

// Blocks inside its call until released; tells when it entered and when it is about to return.
class BlockingHandler : public AutomationEventHandler {
public:
    // entered is set before the lock is taken, so a test can see it while the call is held. The
    // predicate makes a release() that came before the wait count as well. finished is set last,
    // which makes it a marker for a call that ran to its end.
    void handleAutomationEvent(const ElementPtr&, EventId) override {
        entered = true;
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [this] { return released; });
        finished = true;
    }
    // The flag changes under the mutex, so a handler cannot miss it between testing the predicate
    // and going to sleep. Nothing sets it back to false: after one release, later calls run
    // straight through.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        cond.notify_all();
    }
    // Atomic, as are the other flags polled from outside, because tests read it without holding
    // the mutex.
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable cond;
    bool released = false;
};

// Asks for the name only, which is what Recorder reads from the cache. A handler registered with a
// null request instead records "<uncached>".
CacheRequestPtr nameCache() {
    auto cache = std::make_shared<CacheRequest>();
    cache->addProperty(property::Name);
    return cache;
}

}  // namespace

TEST(AutomationEvents, ArriveOnAnotherThreadWithTheSenderFetchedWithTheCache) {
    FakeAutomation fake;
    FakeNode& button = fake.root().add(controltype::Button, L"OK");
    auto focus = std::make_shared<FocusRecorder>();
    auto cache = nameCache();
    ASSERT_TRUE(fake.addFocusChangedEventHandler(cache.get(), focus).ok());

    fake.setFocus(&button);
    // Delivery runs on another thread, so without this wait the count below could still be 0.
    fake.waitForEvents();

    // An assertion that ends the test, because the lines below index the vectors and would read
    // past the end if nothing had arrived.
    ASSERT_EQ(focus->count(), 1u);
    // This thread raised the event, so a different id shows that the handler was not simply called
    // from inside setFocus().
    EXPECT_NE(focus->threads[0], std::this_thread::get_id());
    EXPECT_EQ(focus->names[0], L"OK");
}

// The tree is window > pane > edit, with "elsewhere" in a branch of its own beside the window. The
// handler sits on the pane, so the tree holds a sender above it, at it, below it and outside its
// branch.
TEST(AutomationEvents, ScopeAndEventIdChooseTheHandlers) {
    FakeAutomation fake;
    FakeNode& window = fake.root().add(controltype::Window, L"window");
    FakeNode& pane = window.add(controltype::Pane, L"pane");
    FakeNode& edit = pane.add(controltype::Edit, L"edit");
    FakeNode& elsewhere = fake.root().add(controltype::Edit, L"elsewhere");
    auto cache = nameCache();

    struct Case {
        TreeScope scope;
        std::vector<std::wstring> expected;  // senders that reach a handler registered on "pane"
    };
    const Case cases[] = {
        {TreeScope::Element, {L"pane"}},
        {TreeScope::Children, {L"edit"}},
        {TreeScope::Subtree, {L"pane", L"edit"}},
    };
    // Each case takes a new handler, so names starts empty, and removes it at the end, so that no
    // registration is left for the final handlerCount() check.
    for (const auto& c : cases) {
        auto handler = std::make_shared<EventRecorder>();
        ASSERT_TRUE(fake.addAutomationEventHandler(eventid::TextChanged, fake.elementFor(pane), c.scope,
                                                   cache.get(), handler).ok());
        // The order matters, since names is compared as a sequence: pane is raised before edit,
        // which gives {pane, edit} for Subtree. Children drops the pane itself and leaves {edit}.
        // The window and "elsewhere" lie outside all three scopes.
        for (FakeNode* sender : {&window, &pane, &edit, &elsewhere}) fake.raiseAutomationEvent(*sender, eventid::TextChanged);
        // The edit is in scope for Children and Subtree, so only the event id keeps this one out.
        // If it got through, names would end with a second "edit".
        fake.raiseAutomationEvent(edit, eventid::TextSelectionChanged);  // not registered
        fake.waitForEvents();
        EXPECT_EQ(handler->names, c.expected) << "scope " << static_cast<int>(c.scope);
        ASSERT_TRUE(fake.removeAutomationEventHandler(eventid::TextChanged, fake.elementFor(pane), handler).ok());
    }
    EXPECT_EQ(fake.handlerCount(), 0u);
}

// A caret move that tells its offset reaches a handler that takes the offset with it, and one that
// does not as the plain event.
TEST(AutomationEvents, CaretMoveTellsItsOffsetToTheHandlersThatTakeIt) {
    // Overrides only the call with the offset. A plain event still goes through the inherited
    // handleAutomationEvent(), which records the sender but no offset, so offsets can be shorter
    // than whats.
    class CaretRecorder : public EventRecorder {
    public:
        void handleCaretMovedEvent(const ElementPtr& sender, EventId id, int offset) override {
            record(sender, id);
            offsets.push_back(offset);
        }
        std::vector<int> offsets;
    };
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit").text(L"Hello");
    auto cache = nameCache();
    auto taking = std::make_shared<CaretRecorder>();
    auto plain = std::make_shared<EventRecorder>();
    // The braced list needs one element type, hence the cast of the first handler to its base.
    // Both get the same registration, so they differ only in whether they override the caret call.
    for (const std::shared_ptr<EventRecorder>& handler : {std::static_pointer_cast<EventRecorder>(taking), plain})
        ASSERT_TRUE(fake.addAutomationEventHandler(eventid::TextSelectionChanged, fake.elementFor(edit),
                                                   TreeScope::Element, cache.get(), handler).ok());
    // Each handler gets two events. The one that takes offsets ends with offsets {3} and a count
    // of 2; the plain one sees TextSelectionChanged twice, because the caret move falls back to
    // the ordinary event for it.
    fake.raiseCaretMoved(edit, 3);
    fake.raiseAutomationEvent(edit, eventid::TextSelectionChanged);
    fake.waitForEvents();
    EXPECT_EQ(taking->offsets, std::vector<int>{3});  // the plain event came without one
    EXPECT_EQ(taking->count(), 2u);
    EXPECT_EQ(plain->whats, (std::vector<int>{eventid::TextSelectionChanged, eventid::TextSelectionChanged}));
}

TEST(AutomationEvents, PropertyHandlerHearsOnlyItsProperties) {
    FakeAutomation fake;
    FakeNode& box = fake.root().add(controltype::CheckBox, L"box").toggle(ToggleState::Off).value(L"");
    auto handler = std::make_shared<PropertyRecorder>();
    ASSERT_TRUE(fake.addPropertyChangedEventHandler(fake.elementFor(box), TreeScope::Subtree, nullptr, handler,
                                                    {property::Name, property::ToggleState}).ok());

    // The sender is the registered element itself, so the scope lets this change in and only the
    // list of properties keeps it out.
    fake.changeProperty(box, property::ValueValue, std::wstring(L"x"));
    // The state is cast to int32 here and in the expectation below, so both sides hold a value of
    // the same type.
    fake.changeProperty(box, property::ToggleState, static_cast<std::int32_t>(ToggleState::On));
    fake.waitForEvents();

    ASSERT_EQ(handler->whats, std::vector<int>{property::ToggleState});
    EXPECT_EQ(handler->values[0], PropertyValue(static_cast<std::int32_t>(ToggleState::On)));
    EXPECT_EQ(handler->names[0], L"<uncached>");  // registered without a cache request
}

TEST(AutomationEvents, RemovalWaitsForARunningHandler) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    auto handler = std::make_shared<BlockingHandler>();
    ASSERT_TRUE(fake.addAutomationEventHandler(eventid::TextChanged, fake.elementFor(edit), TreeScope::Element,
                                               nullptr, handler).ok());
    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    // The removal must start while the call is running. Without this wait it could come before the
    // delivery and return at once, and the test would show nothing.
    ASSERT_TRUE(waitFor([&] { return handler->entered.load(); }));

    // removed tells whether the call has returned at all. finishedWhenRemoved keeps the handler's
    // state at that very moment; reading finished later on this thread would not show which of the
    // two came first.
    std::atomic<bool> removed{false};
    std::atomic<bool> finishedWhenRemoved{false};
    // Runs on its own thread because the removal blocks until the handler is released, and it is
    // this thread that releases it. Called here directly, it would never return.
    std::thread remover([&] {
        fake.removeAutomationEventHandler(eventid::TextChanged, fake.elementFor(edit), handler);
        finishedWhenRemoved = handler->finished.load();
        removed = true;
    });
    // The removal cannot return while the handler is still inside its call.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An expectation that lets the test go on: leaving here would destroy a thread that is not yet
    // joined, which ends the whole program, and would leave the handler blocked.
    EXPECT_FALSE(removed.load());
    handler->release();
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved.load());

    // Nothing reaches the handler any more.
    handler->entered = false;
    // The handler stays released, so if this event did reach it, the call would not hang. It would
    // only set entered again, and that is what the check looks at.
    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    fake.waitForEvents();
    EXPECT_FALSE(handler->entered.load());
}

TEST(AutomationEvents, HandlerMayRemoveItselfAndLaterEventsAreDropped) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    ElementPtr element = fake.elementFor(edit);

    // Removes its own registration from inside the call, on the delivery thread. A removal that
    // waited for running calls without exception would wait for itself here.
    class SelfRemoving : public AutomationEventHandler {
    public:
        explicit SelfRemoving(FakeAutomation& f) : fake(f) {}
        void handleAutomationEvent(const ElementPtr& sender, EventId id) override {
            ++calls;
            fake.removeAutomationEventHandler(id, sender, self.lock());
        }
        FakeAutomation& fake;
        // Weak, because a shared pointer to itself would keep the handler alive for good. lock()
        // gives the shared pointer that the removal takes.
        std::weak_ptr<SelfRemoving> self;
        std::atomic<int> calls{0};
    };
    auto handler = std::make_shared<SelfRemoving>(fake);
    // Set after construction, since no shared pointer to the object exists while its constructor
    // runs.
    handler->self = handler;
    ASSERT_TRUE(fake.addAutomationEventHandler(eventid::TextChanged, element, TreeScope::Element, nullptr, handler).ok());

    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    // This event may already be waiting when the first call removes the handler. It must be
    // dropped all the same, so calls stays at 1.
    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    fake.waitForEvents();
    EXPECT_EQ(handler->calls.load(), 1);
    EXPECT_EQ(fake.handlerCount(), 0u);
}

TEST(AutomationEvents, SeveralDeliveryThreadsRunHandlersAtOnce) {
    // Two delivery threads. With a single one, the blocked handler would hold it, and the wait for
    // the second handler would run out.
    FakeAutomation fake(FakeAutomation::Options{2});
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    auto blocking = std::make_shared<BlockingHandler>();
    auto second = std::make_shared<EventRecorder>();
    fake.addAutomationEventHandler(eventid::TextChanged, fake.elementFor(edit), TreeScope::Element, nullptr, blocking);
    fake.addAutomationEventHandler(eventid::TextSelectionChanged, fake.elementFor(edit), TreeScope::Element, nullptr,
                                   second);

    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    ASSERT_TRUE(waitFor([&] { return blocking->entered.load(); }));
    fake.raiseAutomationEvent(edit, eventid::TextSelectionChanged);
    EXPECT_TRUE(waitFor([&] { return second->count() == 1; }));  // while the first still runs
    // Must come before waitForEvents(), which would otherwise wait for a call that nothing lets
    // go.
    blocking->release();
    fake.waitForEvents();
}

TEST(AutomationEvents, FailingHandlerDoesNotStopDelivery) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    // Throws an unsigned integer, not a std::exception, so a catch of that class alone would not
    // stop it. The call is counted before the throw; a total of 2 shows that the delivery goes on
    // and that the handler stays registered.
    class Throwing : public AutomationEventHandler {
    public:
        void handleAutomationEvent(const ElementPtr&, EventId) override {
            ++calls;
            throw 0x80040201;
        }
        std::atomic<int> calls{0};
    };
    auto handler = std::make_shared<Throwing>();
    fake.addAutomationEventHandler(eventid::TextChanged, fake.elementFor(edit), TreeScope::Element, nullptr, handler);
    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    fake.raiseAutomationEvent(edit, eventid::TextChanged);
    fake.waitForEvents();
    EXPECT_EQ(handler->calls.load(), 2);
}

TEST(AutomationEvents, RemoveAllAndRegistrationOnAGoneElement) {
    FakeAutomation fake;
    FakeNode& window = fake.root().add(controltype::Window, L"window");
    auto focus = std::make_shared<FocusRecorder>();
    auto events = std::make_shared<EventRecorder>();
    // One focus registration and one event registration, so removeAllEventHandlers() has to clear
    // both kinds.
    fake.addFocusChangedEventHandler(nullptr, focus);
    fake.addAutomationEventHandler(eventid::MenuOpened, fake.getRootElement().value(), TreeScope::Subtree, nullptr,
                                   events);
    ASSERT_TRUE(fake.removeAllEventHandlers().ok());
    EXPECT_EQ(fake.handlerCount(), 0u);
    fake.setFocus(&window);
    fake.raiseAutomationEvent(window, eventid::MenuOpened);
    fake.waitForEvents();
    EXPECT_EQ(focus->count() + events->count(), 0u);

    // The element is taken while the window is still in the tree. Registering on it after remove()
    // gives ElementNotAvailable as the call's result.
    ElementPtr gone = fake.elementFor(window);
    window.remove();
    EXPECT_EQ(fake.addAutomationEventHandler(eventid::MenuOpened, gone, TreeScope::Subtree, nullptr, events).error(),
              CallError::ElementNotAvailable);
}

// A focus that came back unannounced reaches the focus handlers by its own call, not as a change.
TEST(AutomationEvents, FocusReturnedIsItsOwnCall) {
    FakeAutomation fake;
    FakeNode& edit = fake.root().add(controltype::Edit, L"edit");
    // Writes 0 for a change and 1 for a return, so whats shows both which call came and in what
    // order.
    struct Returns : FocusChangedEventHandler, Recorder {
        void handleFocusChangedEvent(const ElementPtr& sender) override { record(sender, 0); }
        void handleFocusReturnedEvent(const ElementPtr& sender) override { record(sender, 1); }
    };
    auto focus = std::make_shared<Returns>();
    // The hub is used directly here, and the fake only supplies the sender. No wait follows the
    // two raises, so the expectation relies on the handler having been called by the time each
    // raise returns.
    AutomationEventHub hub({}, 0);
    ASSERT_TRUE(hub.addFocusChanged(nullptr, focus).ok());
    hub.raiseFocusReturned(fake.elementFor(edit));
    hub.raiseFocusChanged(fake.elementFor(edit));
    EXPECT_EQ(focus->whats, (std::vector<int>{1, 0}));
}
