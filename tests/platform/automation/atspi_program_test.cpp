// The AT-SPI2 back end read live against our GTK3 test program: events raised by keys pressed in it,
// its window matched to its frame, hit tests and the caret.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtk_desktop.h"
#include "platform/core/messages.h"
#include "platform/core/utf8.h"
#include "platform/real/atspi/atspi_automation.h"
#include "platform/real/atspi/atspi_events.h"
#include "platform/real/atspi/atspi_win_events.h"
#include "platform/real/keyboard_hold.h"
#include "test_support.h"

namespace {

using namespace platform;
using testsupport::waitFor;

// One delivered event: what it was and who sent it (its name read when it arrived).
struct Seen {
    std::string kind;  // "focus", "event", "property", "structure"
    std::int32_t id = 0;
    ElementPtr sender;
    std::wstring senderName;
    PropertyValue value;
};

class Recorder : public FocusChangedEventHandler,
                 public AutomationEventHandler,
                 public PropertyChangedEventHandler,
                 public StructureChangedEventHandler {
public:
    void handleFocusChangedEvent(const ElementPtr& sender) override { add({"focus", 0, sender, {}, {}}); }
    void handleAutomationEvent(const ElementPtr& sender, EventId id) override { add({"event", id, sender, {}, {}}); }
    void handlePropertyChangedEvent(const ElementPtr& sender, PropertyId id, const PropertyValue& value) override {
        add({"property", id, sender, {}, value});
    }
    void handleStructureChangedEvent(const ElementPtr& sender, StructureChangeType type,
                                     const std::vector<std::int32_t>&) override {
        add({"structure", static_cast<std::int32_t>(type), sender, {}, {}});
    }

    std::vector<Seen> taken() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.clear();
    }
    // The toggle states told, in order.
    std::vector<std::int32_t> toggleStates() {
        std::vector<std::int32_t> values;
        for (const Seen& s : taken())
            if (s.kind == "property" && s.id == property::ToggleState && std::holds_alternative<std::int32_t>(s.value))
                values.push_back(std::get<std::int32_t>(s.value));
        return values;
    }
    // Whether a rename to `name` was told.
    bool renamedTo(const std::wstring& name) {
        for (const Seen& s : taken())
            if (s.kind == "property" && s.id == property::Name && std::holds_alternative<std::wstring>(s.value) &&
                std::get<std::wstring>(s.value) == name)
                return true;
        return false;
    }
    // How many events of a kind and id arrived, optionally only from a sender of that name.
    int count(const std::string& kind, std::int32_t id, const std::wstring& name = L"*") {
        int n = 0;
        for (const Seen& s : taken())
            if (s.kind == kind && s.id == id && (name == L"*" || s.senderName == name)) ++n;
        return n;
    }

private:
    void add(Seen s) {
        s.senderName = s.sender->cachedName().valueOr(s.sender->currentName().valueOr(L"?"));
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(std::move(s));
    }
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Flags that a routing probe raises on a routing thread while the test reads them on its own.
class ProbeFlags {
public:
    void raise(bool& which) {
        std::lock_guard<std::mutex> lock(mutex_);
        which = true;
    }
    bool isSet(const bool& which) {
        std::lock_guard<std::mutex> lock(mutex_);
        return which;
    }

private:
    std::mutex mutex_;
};

// Takes the routing probe away at the end of its scope.
struct ProbeOff {
    ProbeOff() = default;
    ~ProbeOff() { platform::atspi::setRoutingProbe({}); }
};

// The registry's list of event kinds that listeners asked for.
std::vector<std::string> registeredEventNames() {
    std::vector<std::string> names;
    GError* error = nullptr;
    gchar* address = nullptr;
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!session) return names;
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(session);
    if (!reply) return names;
    g_variant_get(reply, "(s)", &address);
    g_variant_unref(reply);
    GDBusConnection* a11y = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (!a11y) return names;
    reply = g_dbus_connection_call_sync(a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                        "org.a11y.atspi.Registry", "GetRegisteredEvents", nullptr,
                                        G_VARIANT_TYPE("(a(ss))"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply) {
        GVariantIter* iter = nullptr;
        const gchar* bus = nullptr;
        const gchar* name = nullptr;
        g_variant_get(reply, "(a(ss))", &iter);
        while (g_variant_iter_loop(iter, "(&s&s)", &bus, &name)) names.emplace_back(name);
        g_variant_iter_free(iter);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(a11y);
    return names;
}

// The registry keeps names in its own spelling ("Object:TextChanged:" for "object:text-changed").
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name)
        if (c != '-' && c != ':') out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (folded(n) == folded(name)) return true;
    return false;
}

// What the event lanes did between two readings of their counts, for a failure's message.
std::string routedBetween(const EventLanes::Counts& before, const EventLanes::Counts& after) {
    std::ostringstream out;
    out << "run " << after.run - before.run << ", dropped " << after.dropped - before.dropped << ", coalesced "
        << after.coalesced - before.coalesced << ", superseded " << after.superseded - before.superseded
        << ", queued " << before.queued << " then " << after.queued;
    return out.str();
}

// The element named `name` in the windows of the program with that process, found over the bus
// (breadth first, bounded); null when there is none.
ElementPtr elementOfProcess(pid_t pid, const std::wstring& name) {
    auto automation = makeAtspiAutomation(3000);
    auto root = automation->getRootElement();
    if (root.failed() || !root.value()) return nullptr;
    auto childrenOf = [](const ElementPtr& element) {
        std::vector<ElementPtr> children;
        auto child = element->rawFirstChild();
        while (children.size() < 200 && child.ok() && child.value()) {
            children.push_back(child.value());
            child = child.value()->rawNextSibling();
        }
        return children;
    };
    std::vector<ElementPtr> level;
    for (const ElementPtr& app : childrenOf(root.value()))
        if (app->getCurrent<std::int32_t>(property::ProcessId).valueOr(-1) == std::int32_t(pid)) level.push_back(app);
    for (int depth = 0, seen = 0; depth < 15 && !level.empty() && seen < 2000; ++depth) {
        std::vector<ElementPtr> next;
        for (const ElementPtr& element : level) {
            ++seen;
            if (element->currentName().valueOr(L"") == name) return element;
            for (const ElementPtr& child : childrenOf(element)) next.push_back(child);
        }
        level.swap(next);
    }
    return nullptr;
}

class AtspiProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new testsupport::GtkDesktop();
        holder_ = new std::shared_ptr<Automation>(makeAtspiAutomation());
        automation_ = holder_->get();
    }
    static void TearDownTestSuite() {
        delete holder_;
        delete desktop_;
    }
    void TearDown() override { automation_->removeAllEventHandlers(); }

    testsupport::Child& app() { return desktop_->app(); }

    // Keys go to the window that has the X input focus: the program's window gets it first.
    void keys(const std::string& xdotoolArguments) {
        // Our program's window by its process too: a second one of the program may show a window of
        // the same title.
        ASSERT_EQ(std::system(("xdotool search --sync --all --pid " + std::to_string(app().pid()) +
                               " --name 'Ondix GTK Test' windowfocus --sync " + xdotoolArguments +
                               " >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }

    // Focuses a widget through the program and returns its element, taken from the focus event.
    // The program's window gets the input focus first: only an active window's controls have it.
    ElementPtr focus(const std::string& widget, const std::wstring& name) {
        keys("");
        ElementPtr found;
        waitFor([&] {
            app().send("focus button");
            app().send("focus " + widget);
            return waitFor([&] {
                for (const Seen& s : focusRecorder_->taken())
                    if (s.senderName == name) found = s.sender;
                return found != nullptr;
            }, std::chrono::milliseconds(400));
        }, std::chrono::seconds(15));
        return found;
    }

    // The events the lanes routed in two seconds, once what was queued before is routed; `counts`
    // tells what they did, for a failure's message.
    std::uint64_t routedInTwoSeconds(std::string& counts) {
        waitFor([&] { return atspiEventCounts(*automation_).queued == 0; });
        const auto before = atspiEventCounts(*automation_);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto after = atspiEventCounts(*automation_);
        counts = routedBetween(before, after);
        const auto routed = [](const EventLanes::Counts& c) { return c.run + c.dropped + c.coalesced + c.superseded; };
        return routed(after) - routed(before);
    }

    void SetUp() override {
        focusRecorder_ = std::make_shared<Recorder>();
        CacheRequest request;
        request.addProperty(property::Name);
        ASSERT_TRUE(automation_->addFocusChangedEventHandler(&request, focusRecorder_).ok());
        root_ = automation_->getRootElement().value();
        ASSERT_TRUE(root_);
    }

    static testsupport::GtkDesktop* desktop_;
    static std::shared_ptr<Automation>* holder_;
    static Automation* automation_;
    std::shared_ptr<Recorder> focusRecorder_;
    ElementPtr root_;
};
testsupport::GtkDesktop* AtspiProgramTest::desktop_ = nullptr;
std::shared_ptr<Automation>* AtspiProgramTest::holder_ = nullptr;
Automation* AtspiProgramTest::automation_ = nullptr;

// The event kinds a fresh back end asks the applications for follow its registrations.
TEST_F(AtspiProgramTest, EventKindsAreAskedForOnlyOnceAHandlerWantsThem) {
    auto fresh = makeAtspiAutomation();
    EXPECT_FALSE(has(registeredEventNames(), "object:text-changed"));
    EXPECT_FALSE(has(registeredEventNames(), "object:state-changed:checked"));
    auto recorder = std::make_shared<Recorder>();
    auto root = fresh->getRootElement().value();
    ASSERT_TRUE(fresh->addAutomationEventHandler(eventid::TextChanged, root, TreeScope::Subtree, nullptr, recorder).ok());
    EXPECT_TRUE(has(registeredEventNames(), "object:text-changed"));
    EXPECT_FALSE(has(registeredEventNames(), "object:state-changed:checked"));
    ASSERT_TRUE(fresh->addPropertyChangedEventHandler(root, TreeScope::Subtree, nullptr, recorder,
                                                      {property::ToggleState}).ok());
    EXPECT_TRUE(has(registeredEventNames(), "object:state-changed:checked"));
}

// Once no handler needs an event kind, it is withdrawn (a moment later: a kind asked for again in
// between stays); all of them when the back end ends. Counted over every listener on the bus.
TEST_F(AtspiProgramTest, EventKindsAreWithdrawnWhenNoHandlerNeedsThem) {
    const std::string changed = "object:text-changed", checked = "object:state-changed:checked";
    auto count = [](const std::string& name) {
        const auto names = registeredEventNames();
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return folded(n) == folded(name); });
    };
    const auto changedBefore = count(changed), checkedBefore = count(checked);
    auto fresh = makeAtspiAutomation();
    auto root = fresh->getRootElement().value();
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    for (const auto& handler : {first, second})
        ASSERT_TRUE(fresh->addAutomationEventHandler(eventid::TextChanged, root, TreeScope::Subtree, nullptr, handler).ok());
    ASSERT_TRUE(fresh->addPropertyChangedEventHandler(root, TreeScope::Subtree, nullptr, first, {property::ToggleState}).ok());
    EXPECT_EQ(count(changed), changedBefore + 1);  // asked for once, whatever the number of handlers
    EXPECT_EQ(count(checked), checkedBefore + 1);

    // One of two handlers gone: still needed.
    ASSERT_TRUE(fresh->removeAutomationEventHandler(eventid::TextChanged, root, first).ok());
    ASSERT_TRUE(fresh->removePropertyChangedEventHandler(root, first).ok());
    EXPECT_TRUE(waitFor([&] { return count(checked) == checkedBefore; })) << "the toggle kind was never withdrawn";
    EXPECT_EQ(count(changed), changedBefore + 1);

    // A handler that moves to another element keeps its kind asked for.
    ASSERT_TRUE(fresh->removeAutomationEventHandler(eventid::TextChanged, root, second).ok());
    ElementPtr entry = focus("entry", L"Entry");
    ASSERT_TRUE(entry);
    ASSERT_TRUE(fresh->addAutomationEventHandler(eventid::TextChanged, entry, TreeScope::Subtree, nullptr, second).ok());
    EXPECT_EQ(count(changed), changedBefore + 1);
    ASSERT_TRUE(fresh->removeAutomationEventHandler(eventid::TextChanged, entry, second).ok());
    EXPECT_TRUE(waitFor([&] { return count(changed) == changedBefore; })) << "the text kind was never withdrawn";

    // Asked for again after its withdrawal, and withdrawn at once when the back end ends.
    ASSERT_TRUE(fresh->addPropertyChangedEventHandler(root, TreeScope::Subtree, nullptr, first, {property::ToggleState}).ok());
    EXPECT_EQ(count(checked), checkedBefore + 1);
    fresh.reset();
    EXPECT_EQ(count(checked), checkedBefore);
}

// Tab moves the focus from control to control; each gain arrives once, and the focused element is
// the last one that gained it.
TEST_F(AtspiProgramTest, TabMovesTheFocusOneEventPerGain) {
    ElementPtr text = focus("text", L"Notes");
    ASSERT_TRUE(text);
    focusRecorder_->clear();
    keys("key Tab");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->count("focus", 0, L"Remember me") == 1; }));
    keys("key shift+Tab");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->count("focus", 0, L"Notes") == 1; }));
    keys("key Tab");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->count("focus", 0, L"Remember me") == 2; }));
    // A later gain: everything before it has been delivered.
    app().send("focus entry");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->count("focus", 0, L"Entry") == 1; }));
    EXPECT_EQ(focusRecorder_->count("focus", 0, L"Remember me"), 2);
    EXPECT_EQ(focusRecorder_->count("focus", 0, L"Notes"), 1);
    EXPECT_EQ(focusRecorder_->taken().size(), 4u);

    auto focused = automation_->getFocusedElement();
    ASSERT_TRUE(focused.ok() && focused.value());
    EXPECT_EQ(focused.value()->currentName().valueOr(L""), L"Entry");
}

// A fresh back end finds the focus before any event arrived, by searching the active window.
TEST_F(AtspiProgramTest, TheFocusIsFoundBeforeAnyEvent) {
    ASSERT_TRUE(focus("check", L"Remember me"));
    auto fresh = makeAtspiAutomation();
    auto focused = fresh->getFocusedElement();
    ASSERT_TRUE(focused.ok());
    ASSERT_TRUE(focused.value());
    EXPECT_EQ(focused.value()->currentName().valueOr(L""), L"Remember me");
}

// While the program that has the focus answers nothing (stopped here, as one busy for seconds on a
// loaded machine), where its focus is is not known: the lookup tells so, not that nothing has it.
// Once it answers again, its focus is found.
TEST_F(AtspiProgramTest, TheFocusOfAProgramThatDoesNotAnswerIsUnknownNotNone) {
    ASSERT_TRUE(focus("check", L"Remember me"));
    auto focused = automation_->getFocusedElement();
    ASSERT_TRUE(focused.ok() && focused.value());
    ASSERT_EQ(::kill(app().pid(), SIGSTOP), 0);
    focused = automation_->getFocusedElement();
    ASSERT_EQ(::kill(app().pid(), SIGCONT), 0);
    EXPECT_TRUE(focused.failed() && focused.error() == CallError::Timeout)
        << (focused.ok() ? "answered " + std::string(focused.value() ? "an element" : "none") : "failed otherwise");
    EXPECT_TRUE(waitFor([&] {
        auto found = automation_->getFocusedElement();
        return found.ok() && found.value() && found.value()->currentName().valueOr(L"") == L"Remember me";
    }));
}

// A window of another program taking the focus takes it from the program's controls: nothing is
// focused then (the control that had the focus is kept only while its own window stays active, as
// under a keyboard grab: the end-to-end test holds the program key for that), and it comes back.
TEST_F(AtspiProgramTest, AnotherProgramsWindowTakesTheFocus) {
    ASSERT_TRUE(focus("entry", L"Entry"));
    auto isEntry = [&] {
        auto focused = automation_->getFocusedElement();
        return focused.ok() && focused.value() && focused.value()->currentName().valueOr(L"") == L"Entry";
    };
    ASSERT_TRUE(waitFor(isEntry));
    testsupport::Child other({"xmessage", "-name", "ondixother", "-geometry", "+600+500", "Another program"});
    ASSERT_EQ(std::system("xdotool search --sync --classname ondixother windowfocus --sync >/dev/null 2>&1"), 0);
    EXPECT_TRUE(waitFor([&] {
        auto focused = automation_->getFocusedElement();
        return focused.ok() && !focused.value();
    })) << "the entry kept the focus while another program's window had it";
    keys("");
    EXPECT_TRUE(waitFor(isEntry));
}

// Typing changes the entry's text and moves its caret; arrows move the caret only. Handlers on
// the focused element see them; a handler on another control does not.
TEST_F(AtspiProgramTest, TypingAndArrowsRaiseTextAndCaretEvents) {
    ElementPtr entry = focus("entry", L"Entry");
    ASSERT_TRUE(entry);
    ElementPtr check = focus("check", L"Remember me");
    ASSERT_TRUE(check);
    auto onEntry = std::make_shared<Recorder>();
    auto onCheck = std::make_shared<Recorder>();
    for (EventId id : {eventid::TextChanged, eventid::TextSelectionChanged}) {
        ASSERT_TRUE(automation_->addAutomationEventHandler(id, entry, TreeScope::Subtree, nullptr, onEntry).ok());
        ASSERT_TRUE(automation_->addAutomationEventHandler(id, check, TreeScope::Subtree, nullptr, onCheck).ok());
    }
    ASSERT_TRUE(focus("entry", L"Entry"));

    // The program learns of the new listeners on its own time: type until the first event comes.
    ASSERT_TRUE(waitFor([&] {
        keys("type x");
        return waitFor([&] { return onEntry->count("event", eventid::TextChanged) > 0; },
                       std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    onEntry->clear();

    // Changes of one text that come while the last is still being told are told once, as the newest.
    keys("type ab");
    EXPECT_TRUE(waitFor([&] { return onEntry->count("event", eventid::TextChanged, L"Entry") >= 1; }));
    EXPECT_TRUE(waitFor([&] { return onEntry->count("event", eventid::TextSelectionChanged, L"Entry") >= 1; }));
    onEntry->clear();
    keys("key Left");
    EXPECT_TRUE(waitFor([&] { return onEntry->count("event", eventid::TextSelectionChanged, L"Entry") >= 1; }));
    keys("key BackSpace");
    EXPECT_TRUE(waitFor([&] { return onEntry->count("event", eventid::TextChanged, L"Entry") >= 1; }));
    app().send("settext ");
    EXPECT_FALSE(app().waitForLine("done settext").empty());
    EXPECT_TRUE(onCheck->taken().empty());
}

// Arrow keys in the three-line text view move its caret from line to line.
TEST_F(AtspiProgramTest, ArrowsInTheTextViewMoveItsCaret) {
    ElementPtr text = focus("text", L"Notes");
    ASSERT_TRUE(text);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addAutomationEventHandler(eventid::TextSelectionChanged, root_, TreeScope::Subtree,
                                                       nullptr, recorder).ok());
    ASSERT_TRUE(waitFor([&] {
        keys("key Down");
        keys("key Up");
        return waitFor([&] { return recorder->count("event", eventid::TextSelectionChanged, L"Notes") > 0; },
                       std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    recorder->clear();
    keys("key ctrl+End");
    EXPECT_TRUE(waitFor([&] { return recorder->count("event", eventid::TextSelectionChanged, L"Notes") >= 1; }));
    // Selecting with the keyboard is a selection change too.
    recorder->clear();
    keys("key shift+Home");
    EXPECT_TRUE(waitFor([&] { return recorder->count("event", eventid::TextSelectionChanged, L"Notes") >= 1; }));
    keys("key ctrl+Home");
}

// Space toggles the check box: the toggle state follows, on then off.
TEST_F(AtspiProgramTest, TogglingTheCheckBoxChangesItsToggleState) {
    ElementPtr check = focus("check", L"Remember me");
    ASSERT_TRUE(check);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(check, TreeScope::Element, nullptr, recorder,
                                                            {property::ToggleState}).ok());
    auto states = [&] { return recorder->toggleStates(); };
    // Press until the first change comes (the listener reaches the program late), then once more.
    ASSERT_TRUE(waitFor([&] {
        keys("key space");
        return waitFor([&] { return !states().empty(); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    const std::int32_t first = states().front();
    keys("key space");
    ASSERT_TRUE(waitFor([&] { return states().size() >= 2; }));
    EXPECT_NE(states()[1], first);
    for (std::int32_t v : states())
        EXPECT_TRUE(v == std::int32_t(ToggleState::On) || v == std::int32_t(ToggleState::Off));
}

// A checked state told again unchanged (GTK 4 tells a control's states again as it takes the focus)
// is no toggle; a change told after it is.
TEST_F(AtspiProgramTest, ACheckedStateToldAgainUnchangedIsNoToggle) {
    ElementPtr check = focus("check", L"Remember me");
    ASSERT_TRUE(check);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(check, TreeScope::Element, nullptr, recorder,
                                                            {property::ToggleState, property::Name}).ok());
    auto toggles = [&] { return recorder->toggleStates(); };
    auto renamedTo = [&](const std::wstring& name) { return recorder->renamedTo(name); };
    // The program tells its toggles (the listener reaches it late): flipped until one is heard.
    ASSERT_TRUE(waitFor([&] {
        app().send("toggle");
        return waitFor([&] { return !toggles().empty(); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    // Everything the program told so far has been routed once a rename told after it is heard.
    int round = 0;
    auto routedSoFar = [&] {
        return waitFor([&] {
            app().send("rename check Later" + std::to_string(++round));
            return waitFor([&] { return renamedTo(L"Later" + std::to_wstring(round)); }, std::chrono::milliseconds(400));
        }, std::chrono::seconds(15));
    };
    ASSERT_TRUE(routedSoFar());
    const bool on = check->getCurrent<std::int32_t>(property::ToggleState).valueOr(-1) == std::int32_t(ToggleState::On);

    // Told again unchanged: no toggle.
    recorder->clear();
    app().send("tellchecked");
    ASSERT_TRUE(routedSoFar());
    EXPECT_TRUE(toggles().empty()) << "an unchanged state read as a toggle";

    // A real change is told.
    app().send("toggle");
    ASSERT_TRUE(waitFor([&] { return !toggles().empty(); }));
    EXPECT_EQ(toggles().front(), std::int32_t(on ? ToggleState::Off : ToggleState::On));
    app().send("rename check Remember me");
    EXPECT_TRUE(waitFor([&] { return renamedTo(L"Remember me"); }));
}

// A toggle by a key or a click is told though the focus gain's state is read only after the press
// (a busy machine routes the gain late): that state is the press's doing, no state from before it
// that the toggle would only tell again. The gain is held back as its routing begins, the toggle's
// event until the gain is told, and the user's Space or click comes meanwhile.
TEST_F(AtspiProgramTest, AToggleByAKeyOrAClickIsToldWhenTheGainIsRoutedAfterThePress) {
    ElementPtr check = focus("check", L"Remember me");
    ASSERT_TRUE(check);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(check, TreeScope::Element, nullptr, recorder,
                                                            {property::ToggleState, property::Name}).ok());
    // The program tells its toggles (the listener reaches it late): flipped until one is heard.
    ASSERT_TRUE(waitFor([&] {
        app().send("toggle");
        return waitFor([&] { return !recorder->toggleStates().empty(); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    const RectD box = check->currentBoundingRectangle().valueOr(RectD{});
    ASSERT_GT(box.width, 0);
    const std::string click = "mousemove " + std::to_string(int(box.left + box.width / 2)) + " " +
                              std::to_string(int(box.top + box.height / 2)) + " click 1";

    for (const std::string& press : {std::string("key space"), click}) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(focus("entry", L"Entry"));
        // Every toggle told so far has been routed once a rename told after them is heard.
        app().send("rename check Later");
        ASSERT_TRUE(waitFor([&] { return recorder->renamedTo(L"Later"); }));
        app().send("rename check Remember me");
        ASSERT_TRUE(waitFor([&] { return recorder->renamedTo(L"Remember me"); }));
        recorder->clear();

        const std::size_t focusesBefore = focusRecorder_->taken().size();
        auto checkToldFocused = [&] {
            const auto seen = focusRecorder_->taken();
            for (std::size_t i = focusesBefore; i < seen.size(); ++i)
                if (seen[i].senderName == L"Remember me") return true;
            return false;
        };
        ProbeFlags flags;
        bool gainHeld = false, gainGoes = false, checkedCame = false;
        auto flag = [&](bool& which) { flags.raise(which); };
        auto isSet = [&](const bool& which) { return flags.isSet(which); };
        const ProbeOff probeOff;
        atspi::setRoutingProbe([&](const std::string& what, const std::string&) {
            if (what == "gain" && !isSet(gainHeld)) {
                flag(gainHeld);
                waitFor([&] { return isSet(gainGoes); });
            } else if (what == "checked") {
                flag(checkedCame);
                waitFor(checkToldFocused);
            }
        });
        app().send("focus check");
        ASSERT_TRUE(waitFor([&] { return isSet(gainHeld); }));
        // The user's press a moment after the focus moved, noted as the input hooks note every key
        // and button (they are not installed here).
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        notePress();
        keys(press);
        const bool toggledMeanwhile = waitFor([&] { return isSet(checkedCame); });
        flag(gainGoes);
        ASSERT_TRUE(toggledMeanwhile) << "the press made no checked event";
        ASSERT_TRUE(waitFor(checkToldFocused));
        ASSERT_TRUE(waitFor([&] { return !recorder->toggleStates().empty(); })) << "the toggle was not told";
        EXPECT_EQ(recorder->toggleStates().front(),
                  check->getCurrent<std::int32_t>(property::ToggleState).valueOr(-1));
    }
}

// The cursor of a table in another program, one without the focus (a list that refreshes itself
// behind the window the user went to), or a focus gain that program tells of its own, told while a
// focus gain of the focused program waits for its routing: the gain is still told, not pushed off
// the focus lane, and the other program's is not told after it.
TEST_F(AtspiProgramTest, AnotherProgramsTableCursorDoesNotDropAWaitingFocusGain) {
    ASSERT_TRUE(focus("entry", L"Entry"));
    testsupport::Child other({std::getenv("ONDIX_GTK_TEST_APP"), "--title", "Ondix GTK Other"}, true);
    ASSERT_FALSE(other.waitForLine("ready", std::chrono::seconds(60)).empty());
    // Renames of its link the other program tells after its cursor or gain: a program's events come
    // in the order it told them, so once its rename is routed, what it told before reached the router.
    // (The handler sits on the link itself: a program without the focus tells only its own.)
    ElementPtr link;
    ASSERT_TRUE(waitFor([&] { return (link = elementOfProcess(other.pid(), L"Read the guide first")) != nullptr; },
                        std::chrono::seconds(30)))
        << "the other program's link was not found";
    auto renames = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(link, TreeScope::Element, nullptr, renames,
                                                            {property::Name}).ok());
    // The listener reaches the other program late: renamed until a rename is heard.
    int heard = 0;
    ASSERT_TRUE(waitFor([&] {
        const std::wstring name = L"Heard " + std::to_wstring(++heard);
        other.send("rename link " + platform::toUtf8(name));
        return waitFor([&] { return renames->renamedTo(name); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(30))) << "no rename of the other program was heard";
    for (const std::string tells : {"tellcursor", "tellgain button"}) {
        SCOPED_TRACE(tells);
        // Back in the program, whose window the other one took the focus from as it opened; the
        // gains told again meanwhile are routed before the one held below.
        ASSERT_TRUE(focus("entry", L"Entry"));
        ASSERT_TRUE(waitFor([&] { return atspiEventCounts(*automation_).queued == 0; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));

        ProbeFlags flags;
        bool gainHeld = false, gainGoes = false;
        auto flag = [&](bool& which) { flags.raise(which); };
        auto isSet = [&](const bool& which) { return flags.isSet(which); };
        const ProbeOff probeOff;
        atspi::setRoutingProbe([&](const std::string& what, const std::string&) {
            if (what == "gain" && !isSet(gainHeld)) {
                flag(gainHeld);
                waitFor([&] { return isSet(gainGoes); });
            }
        });
        // The check box's gain is held in its routing; the entry's, told next, waits on the lane.
        app().send("focus check");
        ASSERT_TRUE(waitFor([&] { return isSet(gainHeld); }));
        focusRecorder_->clear();
        // Both reach the router while the routing is held: the entry's gain waits on the lane behind
        // the held one, and the other program's rename told after its cursor or gain is routed.
        app().send("focus entry");
        const bool entryWaits = waitFor([&] { return atspiEventCounts(*automation_).queued >= 1; },
                                        testsupport::scaledBound(std::chrono::seconds(10)));
        const auto before = atspiEventCounts(*automation_);
        const std::wstring mark = L"Told after " + platform::fromUtf8(tells);
        other.send(tells);
        other.send("rename link " + platform::toUtf8(mark));
        const bool otherCame = waitFor([&] { return renames->renamedTo(mark); },
                                       testsupport::scaledBound(std::chrono::seconds(10)));
        flag(gainGoes);
        ASSERT_TRUE(entryWaits) << "the entry's gain did not reach the router while the routing was held: "
                                << routedBetween(before, atspiEventCounts(*automation_));
        ASSERT_TRUE(otherCame) << "the other program's " << tells
                               << " did not reach the router while the routing was held; renames told:" << [&] {
                                      std::string names;
                                      for (const Seen& seen : renames->taken())
                                          if (const auto* name = std::get_if<std::wstring>(&seen.value))
                                              names += " \"" + platform::toUtf8(*name) + "\"";
                                      return names;
                                  }();
        auto told = [&] {
            std::string names;
            for (const Seen& s : focusRecorder_->taken()) names += " \"" + platform::toUtf8(s.senderName) + "\"";
            return names;
        };
        EXPECT_TRUE(waitFor([&] {
            const auto seen = focusRecorder_->taken();
            return !seen.empty() && seen.back().senderName == L"Entry";
        })) << "the entry's gain was dropped: " << routedBetween(before, atspiEventCounts(*automation_))
            << "; told:" << told();
        // Once the other program's gain is routed too (the held gain, the entry's and it, besides the
        // rename), the focus told is still the entry.
        const std::uint64_t pieces = (tells == "tellcursor" ? 2 : 3) + 1;
        EXPECT_TRUE(waitFor([&] {
            const auto counts = atspiEventCounts(*automation_);
            return counts.queued == 0 && counts.run >= before.run + pieces;
        })) << routedBetween(before, atspiEventCounts(*automation_));
        EXPECT_EQ(focusRecorder_->taken().empty() ? L"" : focusRecorder_->taken().back().senderName, L"Entry")
            << "told:" << told();
    }
    other.send("quit");
    EXPECT_TRUE(other.waitExit(std::chrono::seconds(30)));
}

// A tab list that takes the focus is told as its shown tab, also when its program answers nothing
// for longer than a call waits (600 ms) right after it told the gain, as on a loaded machine:
// not as the list.
TEST_F(AtspiProgramTest, ATabListTakingTheFocusIsToldAsItsShownTabInABusyProgram) {
    app().send("tabs");
    ASSERT_FALSE(app().waitForLine("done tabs", std::chrono::seconds(60)).empty());
    ASSERT_EQ(std::system(("xdotool search --sync --all --pid " + std::to_string(app().pid()) +
                           " --name 'Ondix GTK Tabs' windowfocus --sync >/dev/null 2>&1")
                              .c_str()),
              0);
    auto lastTold = [&] {
        const auto told = focusRecorder_->taken();
        return told.empty() ? std::wstring() : told.back().senderName;
    };
    for (int busyMs : {0, 600}) {
        SCOPED_TRACE("busy for " + std::to_string(busyMs) + " ms");
        ASSERT_TRUE(waitFor([&] {
            app().send("focus apply");
            return waitFor([&] { return lastTold() == L"Apply"; }, std::chrono::milliseconds(400));
        }, std::chrono::seconds(15)));
        focusRecorder_->clear();
        app().send("slowfocus tabs " + std::to_string(busyMs));
        ASSERT_TRUE(waitFor([&] { return !focusRecorder_->taken().empty(); }, std::chrono::seconds(15)));
        EXPECT_EQ(platform::toUtf8(focusRecorder_->taken().front().senderName), "General");
    }
    app().send("hidetabs");
    ASSERT_FALSE(app().waitForLine("done hidetabs").empty());
}

// GTK's tree views tell their cursor's cell focused also while the focus is elsewhere (a process list
// refreshing itself while its search field is typed into): the field keeps the focus, and the row
// the tree's cursor lands on is told as found from it.
TEST_F(AtspiProgramTest, ATreeCellToldFocusedWhileATextFieldHasTheFocusTakesNone) {
    auto found = std::make_shared<Recorder>();
    ASSERT_TRUE(
        automation_->addAutomationEventHandler(eventid::ElementSelected, root_, TreeScope::Subtree, nullptr, found).ok());
    ASSERT_TRUE(focus("entry", L"Entry"));
    ASSERT_TRUE(waitFor([&] { return atspiEventCounts(*automation_).queued == 0; }));
    focusRecorder_->clear();
    // The second row's cell told focused, then the cursor on the first row (selected); again while
    // the program's window takes the focus back from the one of the test before.
    EXPECT_TRUE(waitFor([&] {
        app().send("tellcellfocus 1");
        app().send("tellcursor");
        return waitFor([&] { return found->count("event", eventid::ElementSelected, L"Fruit") > 0; },
                       std::chrono::seconds(2));
    }, std::chrono::seconds(15)))
        << "the row found from the field was not told";
    EXPECT_EQ(focusRecorder_->count("focus", 0, L"Vegetables"), 0);
}

// A rename raises a Name change with the new name.
TEST_F(AtspiProgramTest, RenamesAreReportedWithTheNewName) {
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(root_, TreeScope::Subtree, nullptr, recorder,
                                                            {property::Name}).ok());
    auto renamedTo = [&](const std::wstring& name) { return recorder->renamedTo(name); };
    int round = 0;
    ASSERT_TRUE(waitFor([&] {
        app().send("rename button Pushed" + std::to_string(++round));
        return waitFor([&] { return renamedTo(L"Pushed" + std::to_wstring(round)); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    app().send("rename button Press");
    EXPECT_TRUE(waitFor([&] { return renamedTo(L"Press"); }));
}

// A handler on one program's element takes none of another program's events: while another program
// floods the bus with renames and shows and hides, nearly nothing of it is routed here, and the
// element's own renames still come.
TEST_F(AtspiProgramTest, AnotherProgramsFloodDoesNotReachAHandlerOnAnElement) {
    ElementPtr check = focus("check", L"Remember me");
    ASSERT_TRUE(check);
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(check, TreeScope::Element, nullptr, recorder,
                                                            {property::Name}).ok());
    auto renamedTo = [&](const std::wstring& name) {
        for (const Seen& s : recorder->taken())
            if (s.kind == "property" && std::holds_alternative<std::wstring>(s.value) &&
                std::get<std::wstring>(s.value) == name)
                return true;
        return false;
    };
    int round = 0;
    ASSERT_TRUE(waitFor([&] {
        app().send("rename check Keep" + std::to_string(++round));
        return waitFor([&] { return renamedTo(L"Keep" + std::to_wstring(round)); }, std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));

    testsupport::Child flooder({std::getenv("ONDIX_GTK_TEST_APP")}, true);
    ASSERT_FALSE(flooder.waitForLine("ready", std::chrono::seconds(60)).empty());
    const auto before = atspiEventCounts(*automation_);
    flooder.send("flood 300");
    ASSERT_FALSE(flooder.waitForLine("done flood", std::chrono::seconds(30)).empty());
    // Two seconds of the flood (some 10,000 events a second) are watched; the element's rename
    // comes after them.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    app().send("rename check Kept");
    EXPECT_TRUE(waitFor([&] { return renamedTo(L"Kept"); }, std::chrono::seconds(10)));
    const auto after = atspiEventCounts(*automation_);
    const auto routed = [](const EventLanes::Counts& c) { return c.run + c.dropped + c.coalesced + c.superseded; };
    EXPECT_LT(routed(after) - routed(before), 200u) << routedBetween(before, after);
    flooder.send("quit");
    // Its windows cover the program's: they are gone before the next test reads positions.
    EXPECT_TRUE(flooder.waitExit(std::chrono::seconds(30)));
    app().send("rename check Remember me");
}

// Handlers on the desktop, as the reader registers them (menus opened, selections; the fixture's
// focus handler): a program that does not hold the focus floods the bus with shows, hides and
// renames, and nearly nothing of it is routed here, while the focus moves in the focused program
// are still told.
TEST_F(AtspiProgramTest, AFloodOfAProgramWithoutTheFocusDoesNotReachTheDesktopsHandlers) {
    auto recorder = std::make_shared<Recorder>();
    for (EventId id : {eventid::MenuOpened, eventid::ElementAddedToSelection, eventid::ElementRemovedFromSelection,
                       eventid::ElementSelected})
        ASSERT_TRUE(automation_->addAutomationEventHandler(id, root_, TreeScope::Subtree, nullptr, recorder).ok());
    ASSERT_TRUE(focus("check", L"Remember me"));

    // The flooding program's window takes the keyboard as it opens: the program gets it back, and
    // moves its focus, before the flood starts (its own window takes no focus) and again after.
    testsupport::Child flooder({std::getenv("ONDIX_GTK_TEST_APP")}, true);
    ASSERT_FALSE(flooder.waitForLine("ready", std::chrono::seconds(60)).empty());
    auto moveFocus = [&] {
        keys("");
        const std::size_t gains = focusRecorder_->taken().size();
        keys("key shift+Tab");
        return waitFor([&] { return focusRecorder_->taken().size() > gains; });
    };
    ASSERT_EQ(std::system(("xdotool search --sync --onlyvisible --pid " + std::to_string(flooder.pid()) +
                           " >/dev/null 2>&1").c_str()), 0);
    ASSERT_TRUE(moveFocus());
    flooder.send("flood 300");
    ASSERT_FALSE(flooder.waitForLine("done flood", std::chrono::seconds(30)).empty());
    ASSERT_EQ(std::system("xdotool search --sync --name '^Ondix GTK Flood$' >/dev/null 2>&1"), 0);
    ASSERT_TRUE(moveFocus());
    // What the flooding program sent while it had the keyboard has been routed (its lane holds a
    // bounded number); then two seconds of the flood (some 6,000 shows and hides a second) are watched.
    std::string counts;
    EXPECT_LT(routedInTwoSeconds(counts), 200u) << counts;
    EXPECT_TRUE(moveFocus());
    EXPECT_EQ(recorder->count("event", eventid::MenuOpened), 0);
    flooder.send("quit");
    EXPECT_TRUE(flooder.waitExit(std::chrono::seconds(30)));
    for (EventId id : {eventid::MenuOpened, eventid::ElementAddedToSelection, eventid::ElementRemovedFromSelection,
                       eventid::ElementSelected})
        automation_->removeAutomationEventHandler(id, root_, recorder);
}

// A handler on an element of a program that then loses the focus (the reader's handlers on the
// focus it left, before their release) takes none of that program's flood: its renames and text
// changes are not routed once another program holds the focus.
TEST_F(AtspiProgramTest, AHandlerOnAnElementOfAProgramThatLostTheFocusTakesNoneOfItsFlood) {
    ASSERT_TRUE(focus("check", L"Remember me"));
    testsupport::Child flooder({std::getenv("ONDIX_GTK_TEST_APP")}, true);
    ASSERT_FALSE(flooder.waitForLine("ready", std::chrono::seconds(60)).empty());
    flooder.send("flood 300");
    ASSERT_FALSE(flooder.waitForLine("done flood", std::chrono::seconds(30)).empty());
    ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Ondix GTK Flood$' >/dev/null 2>&1"), 0);
    // The flooding program's own window takes the keyboard (after its flooding window, which may
    // take it as it opens), and its check box the focus: the handlers go on it. Its gain comes
    // after its window's activation.
    const std::size_t gains = focusRecorder_->taken().size();
    ElementPtr theirs;
    ASSERT_TRUE(waitFor([&] {
        std::system(("xdotool search --sync --all --pid " + std::to_string(flooder.pid()) +
                     " --name '^Ondix GTK Test$' windowfocus --sync >/dev/null 2>&1").c_str());
        flooder.send("focus button");
        flooder.send("focus check");
        return waitFor([&] {
            // Known by its process, as the busy program may not answer for its name in time.
            const auto taken = focusRecorder_->taken();
            if (taken.size() <= gains ||
                taken.back().sender->getCurrent<std::int32_t>(property::ProcessId).valueOr(0) != flooder.pid())
                return false;
            theirs = taken.back().sender;
            return true;
        }, std::chrono::milliseconds(500));
    }, testsupport::scaledBound(std::chrono::seconds(15))));
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(theirs, TreeScope::Element, nullptr, recorder,
                                                            {property::Name, property::ValueValue}).ok());
    ASSERT_TRUE(automation_->addAutomationEventHandler(eventid::TextChanged, theirs, TreeScope::Element, nullptr,
                                                       recorder).ok());

    // The first program takes the focus back and moves it; the other one floods on.
    keys("");
    const std::size_t gainsBefore = focusRecorder_->taken().size();
    keys("key shift+Tab");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->taken().size() > gainsBefore; }));
    std::string counts;
    EXPECT_LT(routedInTwoSeconds(counts), 200u) << counts;
    automation_->removePropertyChangedEventHandler(theirs, recorder);
    automation_->removeAutomationEventHandler(eventid::TextChanged, theirs, recorder);
    flooder.send("quit");
    EXPECT_TRUE(flooder.waitExit(std::chrono::seconds(30)));
}

// A program busy flooding the bus tells its window's activation and its focus late, after the
// user moved on: X shows the keyboard still in the first program's window, so the flooding program
// is not taken as the one holding the focus and its flood stays unrouted.
TEST_F(AtspiProgramTest, AFloodingProgramsLateActivationDoesNotBringItsFloodBack) {
    auto recorder = std::make_shared<Recorder>();
    for (EventId id : {eventid::MenuOpened, eventid::ElementSelected})
        ASSERT_TRUE(automation_->addAutomationEventHandler(id, root_, TreeScope::Subtree, nullptr, recorder).ok());
    ASSERT_TRUE(automation_->addPropertyChangedEventHandler(root_, TreeScope::Subtree, nullptr, recorder,
                                                            {property::Name}).ok());
    testsupport::Child flooder({std::getenv("ONDIX_GTK_TEST_APP")}, true);
    ASSERT_FALSE(flooder.waitForLine("ready", std::chrono::seconds(60)).empty());
    flooder.send("flood 300");
    ASSERT_FALSE(flooder.waitForLine("done flood", std::chrono::seconds(30)).empty());
    ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Ondix GTK Flood$' >/dev/null 2>&1"), 0);
    ElementPtr ours = focus("check", L"Remember me");
    ASSERT_TRUE(ours);
    keys("key shift+Tab");
    ASSERT_TRUE(waitFor([&] { return focusRecorder_->taken().back().senderName != L"Remember me"; }));

    // The told gain comes after the told activation (one program's events come in their order): once
    // it is delivered, both were taken. It is known by its process (the bus tells that; the busy
    // program may not answer for its name in time). On a loaded machine the flooding program may not
    // answer the routing's calls within its tries at all, and the gain is dropped, never delivered:
    // the wait then ends at its bound, long after the activation told before the gain came.
    const std::size_t gains = focusRecorder_->taken().size();
    flooder.send("tellfocus");
    waitFor([&] {
        const auto taken = focusRecorder_->taken();
        return std::any_of(taken.begin() + gains, taken.end(), [&](const Seen& s) {
            return s.sender->getCurrent<std::int32_t>(property::ProcessId).valueOr(0) == flooder.pid();
        });
    }, testsupport::scaledBound(std::chrono::seconds(30)));
    std::string counts;
    EXPECT_LT(routedInTwoSeconds(counts), 200u) << counts;
    // The first program's focus moves are still told.
    const std::size_t before = focusRecorder_->taken().size();
    keys("key Tab");
    EXPECT_TRUE(waitFor([&] { return focusRecorder_->taken().size() > before; }));
    flooder.send("quit");
    EXPECT_TRUE(flooder.waitExit(std::chrono::seconds(30)));
}

// A menu bar's menu takes the focus as it opens (GTK): the focus gain tells the opening, so no
// MenuOpened comes besides; the focus moves on to its items.
TEST_F(AtspiProgramTest, AMenuThatTakesTheFocusRaisesNoMenuOpened) {
    ASSERT_TRUE(focus("entry", L"Entry"));
    auto recorder = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addAutomationEventHandler(eventid::MenuOpened, root_, TreeScope::Subtree, nullptr,
                                                       recorder).ok());
    auto focusSeen = std::make_shared<Recorder>();
    ASSERT_TRUE(automation_->addFocusChangedEventHandler(nullptr, focusSeen).ok());
    // The items are shown before the first of them takes the focus: once that focus gain was
    // delivered, an opening would have been too (one delivery thread, in order).
    ASSERT_TRUE(waitFor([&] {
        keys("key F10 key Down");
        const bool open = waitFor([&] { return focusSeen->count("focus", 0, L"Open") > 0; }, std::chrono::milliseconds(800));
        keys("key Escape key Escape");
        return open;
    }, std::chrono::seconds(15)));
    EXPECT_EQ(recorder->count("event", eventid::MenuOpened), 0);
    automation_->removeFocusChangedEventHandler(focusSeen);
}

}  // namespace

namespace {

// The program's X11 client window, as xdotool finds it by its title.
NativeWindowHandle programWindow() {
    FILE* out = ::popen("xdotool search --sync --name '^Ondix GTK Test$' 2>/dev/null", "r");
    if (!out) return 0;
    unsigned long id = 0;
    if (std::fscanf(out, "%lu", &id) != 1) id = 0;
    ::pclose(out);
    return NativeWindowHandle(id);
}

RectD centreOf(const RectD& r) { return RectD{r.left + r.width / 2, r.top + r.height / 2, 0, 0}; }

}  // namespace

// The program's window and its frame lead to each other; controls inside have no window.
TEST_F(AtspiProgramTest, TheWindowAndItsFrameAreMatched) {
    const NativeWindowHandle window = programWindow();
    ASSERT_NE(window, 0u);
    auto frame = automation_->elementFromHandle(window);
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(frame.value());
    EXPECT_EQ(frame.value()->currentName().valueOr(L""), L"Ondix GTK Test");
    EXPECT_EQ(frame.value()->currentControlType().valueOr(0), controltype::Window);
    EXPECT_EQ(frame.value()->currentNativeWindowHandle().valueOr(0), window);
    // Moved, the frame still leads to its window.
    const RectD before = frame.value()->currentBoundingRectangle().valueOr(RectD{});
    const int x = before.left > 100 ? 37 : 181;
    std::system(("xdotool windowmove " + std::to_string(window) + " " + std::to_string(x) + " 41 >/dev/null 2>&1").c_str());
    ASSERT_TRUE(waitFor([&] { return frame.value()->currentBoundingRectangle().valueOr(before).left != before.left; }));
    EXPECT_EQ(frame.value()->currentNativeWindowHandle().valueOr(0), window);

    ElementPtr entry = focus("entry", L"Entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->currentNativeWindowHandle().valueOr(1), 0u);

    // A window that does not exist matches no frame.
    auto none = automation_->elementFromHandle(NativeWindowHandle(0x7fffffff));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(none.value());
}

// Hit tests at the centres of controls find those controls.
TEST_F(AtspiProgramTest, HitTestsFindTheControlsAtTheirCentres) {
    for (auto [widget, name] : {std::pair{"entry", L"Entry"}, std::pair{"check", L"Remember me"},
                                std::pair{"button", L"Press"}, std::pair{"text", L"Notes"}}) {
        ElementPtr control = focus(widget, name);
        ASSERT_TRUE(control) << widget;
        auto r = control->currentBoundingRectangle();
        ASSERT_TRUE(r.ok());
        const RectD c = centreOf(r.value());
        auto at = automation_->elementFromPoint(Point{int(c.left), int(c.top)});
        ASSERT_TRUE(at.ok() && at.value()) << widget;
        EXPECT_TRUE(automation_->compareElements(at.value(), control).valueOr(false)) << widget;
    }
}

// The window's caret is the focused entry's: inside the entry, moving with the keys; a window
// whose focused control has no text has a caret of all zeros.
TEST_F(AtspiProgramTest, TheWindowsCaretFollowsTheFocusedText) {
    const NativeWindowHandle window = programWindow();
    ASSERT_NE(window, 0u);
    ElementPtr entry = focus("entry", L"Entry");
    ASSERT_TRUE(entry);
    app().send("settext abcdef");
    ASSERT_FALSE(app().waitForLine("done settext").empty());
    const RectD box = entry->currentBoundingRectangle().value();
    auto caretAt = [&] {
        auto caret = automation_->legacyObjectFromWindow(window, kObjectIdCaret);
        return caret.ok() && caret.value() ? caret.value()->location().valueOr(RectD{}) : RectD{};
    };
    keys("key End");
    RectD end;
    ASSERT_TRUE(waitFor([&] {
        end = caretAt();
        return end.height > 0;
    }));
    EXPECT_GE(end.left, box.left);
    EXPECT_LE(end.left, box.left + box.width);
    EXPECT_GE(end.top, box.top);
    EXPECT_LE(end.top + end.height, box.top + box.height);
    keys("key Home");
    EXPECT_TRUE(waitFor([&] { return caretAt().height > 0 && caretAt().left < end.left; }));

    ASSERT_TRUE(focus("check", L"Remember me"));
    EXPECT_TRUE(waitFor([&] {
        const RectD r = caretAt();
        return r.left == 0 && r.top == 0 && r.width == 0 && r.height == 0;
    }));
    app().send("settext ");
    ASSERT_FALSE(app().waitForLine("done settext").empty());
}

namespace {

struct WinEventSeen {
    std::uint32_t event;
    NativeWindowHandle window;
    std::int32_t objectId;
};

// A thread that hooks every WinEvent of a source and serves its messages until it is stopped.
class WinEventThread {
public:
    explicit WinEventThread(WinEventSource& source) {
        thread_ = std::thread([this, &source] {
            threadId_ = currentThreadId();
            hook_ = source.setHook(winevent::Min, winevent::Max,
                                   [this](WinEventHook, std::uint32_t event, NativeWindowHandle window,
                                          std::int32_t objectId, std::int32_t, std::uint32_t, std::uint32_t) {
                                       std::lock_guard<std::mutex> lock(mutex_);
                                       seen_.push_back({event, window, objectId});
                                   });
            ready_ = true;
            Message m;
            while (getNextMessage(m) != 0) dispatchMessage(m);
        });
        waitFor([this] { return ready_.load(); });
    }
    ~WinEventThread() {
        postThreadMessage(threadId_, WM_QUIT);
        thread_.join();
    }
    WinEventHook hook() const { return hook_; }
    int count(std::uint32_t event, NativeWindowHandle window, std::int32_t objectId) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& s : seen_)
            if (s.event == event && (window == 0 || s.window == window) && s.objectId == objectId) ++n;
        return n;
    }

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    std::atomic<ThreadId> threadId_{0};
    WinEventHook hook_ = 0;
    std::mutex mutex_;
    std::vector<WinEventSeen> seen_;
};

}  // namespace

// A second program's window shows and is activated, then the first's again; the caret of the focused
// entry moves; a selection changes.
TEST_F(AtspiProgramTest, WinEventsTellOfWindowsCaretsAndSelections) {
    auto source = makeAtspiWinEvents();
    WinEventThread hooked(*source);
    ASSERT_NE(hooked.hook(), 0u);
    const NativeWindowHandle window = programWindow();
    ASSERT_TRUE(focus("entry", L"Entry"));
    app().send("settext abc");
    ASSERT_FALSE(app().waitForLine("done settext").empty());

    // The program learns of the source's listener on its own time: move until the first event.
    ASSERT_TRUE(waitFor([&] {
        keys("key Home key End");
        return waitFor([&] { return hooked.count(winevent::ObjectLocationChange, window, kObjectIdCaret) > 0; },
                       std::chrono::milliseconds(400));
    }, std::chrono::seconds(15)));
    keys("key shift+Home");
    EXPECT_TRUE(waitFor([&] {
        return hooked.count(winevent::ObjectTextSelectionChanged, window, kObjectIdClient) > 0;
    }));

    {
        const char* program = std::getenv("ONDIX_GTK_TEST_APP");
        testsupport::Child second({program ? program : "ondix_gtk_test_app"}, true);
        ASSERT_FALSE(second.waitForLine("ready", std::chrono::seconds(20)).empty());
        EXPECT_TRUE(waitFor([&] { return hooked.count(winevent::ObjectShow, 0, kObjectIdWindow) > 0; }));
        EXPECT_TRUE(waitFor([&] { return hooked.count(winevent::ObjectCreate, 0, kObjectIdWindow) > 0; }));
        // The second program's window made the active one, then the first's again: each is the
        // foreground in turn. The first is made active again only once the second's turn was told:
        // two changes seen at once leave the foreground where it was, which is no change.
        FILE* out = ::popen(("xdotool search --sync --onlyvisible --pid " + std::to_string(second.pid()) +
                             " 2>/dev/null").c_str(), "r");
        unsigned long secondWindow = 0;
        if (out) {
            if (std::fscanf(out, "%lu", &secondWindow) != 1) secondWindow = 0;
            ::pclose(out);
        }
        ASSERT_NE(secondWindow, 0u);
        std::system(("xdotool windowactivate --sync " + std::to_string(secondWindow) + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(waitFor([&] {
            return hooked.count(winevent::SystemForeground, NativeWindowHandle(secondWindow), kObjectIdWindow) > 0;
        }));
        std::system(("xdotool windowactivate --sync " + std::to_string(window) + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(waitFor([&] { return hooked.count(winevent::SystemForeground, window, kObjectIdWindow) > 0; }));
    }
    EXPECT_TRUE(source->unhook(hooked.hook()));
    EXPECT_FALSE(source->unhook(hooked.hook()));
    app().send("settext ");
    ASSERT_FALSE(app().waitForLine("done settext").empty());
}
