// The AT-SPI2 back end of the accessibility layer, read against our GTK3 test program.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "atspi_fixture.h"
#include "platform/automation/call_deadline.h"
#include "platform/automation/read_scope.h"
#include "platform/real/atspi/atspi_bus.h"

namespace {

using namespace atspitest;
using testsupport::waitFor;

class FocusRecorder : public FocusChangedEventHandler {
public:
    void handleFocusChangedEvent(const ElementPtr& sender) override {
        std::lock_guard<std::mutex> lock(mutex);
        senders.push_back(sender);
    }
    std::vector<ElementPtr> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return senders;
    }
    std::mutex mutex;
    std::vector<ElementPtr> senders;
};

class AtspiAutomationTest : public AtspiTest {
protected:
    int countFocus(FocusRecorder& recorder, const ElementPtr& element) {
        int n = 0;
        for (const auto& sender : recorder.taken())
            if (automation().compareElements(sender, element).valueOr(false)) ++n;
        return n;
    }
};

TEST(AtspiEmptyDesktop, NoBusGivesAnEmptyDesktop) {
    testsupport::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    testsupport::ScopedEnv bus("AT_SPI_BUS_ADDRESS", std::nullopt);
    auto automation = makeAtspiAutomation();
    auto root = automation->getRootElement();
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(root.value());
    EXPECT_EQ(root.value()->currentControlType().valueOr(0), controltype::Pane);
    auto child = root.value()->rawFirstChild();
    ASSERT_TRUE(child.ok());
    EXPECT_FALSE(child.value());
    auto focus = automation->getFocusedElement();
    ASSERT_TRUE(focus.ok());
    EXPECT_FALSE(focus.value());
    auto at = automation->elementFromPoint(Point{10, 10});
    ASSERT_TRUE(at.ok());
    EXPECT_FALSE(at.value());
}

TEST_F(AtspiAutomationTest, TheProgramsFrameShowsWithIdentityAndProcess) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr again = frame();
    ASSERT_TRUE(again);
    EXPECT_TRUE(automation().compareElements(window, again).valueOr(false));
    EXPECT_EQ(window->runtimeId().value(), again->runtimeId().value());
    EXPECT_EQ(window->getCurrent<std::int32_t>(property::ProcessId).valueOr(0), app().pid());
    EXPECT_EQ(window->currentControlType().valueOr(0), controltype::Window);
    auto r = window->currentBoundingRectangle();
    ASSERT_TRUE(r.ok());
    EXPECT_GT(r.value().width, 0);
}

TEST_F(AtspiAutomationTest, ElementsHaveIdentityRolesStatesAndRectangles) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr check = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr again = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ElementPtr entry = findElement(window, L"Entry", controltype::Edit);
    ASSERT_TRUE(check && again && button && entry);
    EXPECT_NE(check, again);
    EXPECT_TRUE(automation().compareElements(check, again).valueOr(false));
    EXPECT_FALSE(automation().compareElements(check, button).valueOr(true));
    EXPECT_EQ(check->runtimeId().value(), again->runtimeId().value());
    EXPECT_NE(check->runtimeId().value(), button->runtimeId().value());

    // Elements inside a frame have no window of their own.
    EXPECT_EQ(check->getCurrent<std::wstring>(property::ClassName).valueOr(L"x"), L"");
    EXPECT_EQ(check->currentNativeWindowHandle().valueOr(1), 0u);
    EXPECT_EQ(check->getCurrent<std::int32_t>(property::ProcessId).valueOr(0), app().pid());
    EXPECT_TRUE(check->currentIsEnabled().valueOr(false));
    EXPECT_TRUE(check->currentIsKeyboardFocusable().valueOr(false));
    EXPECT_FALSE(check->getCurrent<bool>(property::IsOffscreen).valueOr(true));

    auto outer = window->currentBoundingRectangle();
    ASSERT_TRUE(outer.ok());
    for (const ElementPtr& e : {check, button, entry}) {
        auto r = e->currentBoundingRectangle();
        ASSERT_TRUE(r.ok());
        EXPECT_GT(r.value().width, 0);
        EXPECT_GT(r.value().height, 0);
        EXPECT_GE(r.value().left, outer.value().left);
        EXPECT_GE(r.value().top, outer.value().top);
        EXPECT_LE(r.value().left + r.value().width, outer.value().left + outer.value().width);
        EXPECT_LE(r.value().top + r.value().height, outer.value().top + outer.value().height);
    }

    // The parent of a child is the element it was reached from.
    auto first = window->rawFirstChild();
    ASSERT_TRUE(first.ok() && first.value());
    auto parent = first.value()->rawParent();
    ASSERT_TRUE(parent.ok() && parent.value());
    EXPECT_TRUE(automation().compareElements(parent.value(), window).valueOr(false));

    // Climbing from a control ends at the root element itself (applications name the desktop by
    // another bus name than the one the root element is reached by).
    auto root = automation().getRootElement();
    ASSERT_TRUE(root.ok() && root.value());
    ElementPtr top = button;
    for (int level = 0; level < 64; ++level) {
        auto up = top->rawParent();
        ASSERT_TRUE(up.ok());
        if (!up.value()) break;
        top = up.value();
    }
    EXPECT_TRUE(automation().compareElements(top, root.value()).valueOr(false));
    EXPECT_EQ(top->runtimeId().value(), root.value()->runtimeId().value());
}

// A fetch reads all it is asked for at once: every cached value is the one a current read gives, for
// the desktop, the frame and controls of several kinds (inside a frame, no window; the frame's window).
TEST_F(AtspiAutomationTest, AFetchCachesWhatCurrentReadsGive) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    auto root = automation().getRootElement();
    ASSERT_TRUE(root.ok() && root.value());
    CacheRequest request;
    const PropertyId properties[] = {
        property::Name,           property::ControlType,       property::LocalizedControlType,
        property::IsControlElement, property::IsContentElement, property::IsTextPatternAvailable,
        property::IsTextPattern2Available, property::NativeWindowHandle, property::HasKeyboardFocus,
        property::IsEnabled,      property::ProcessId,         property::ClassName,
        property::HelpText,       property::ToggleState,
    };
    for (PropertyId id : properties) request.addProperty(id);
    request.addPattern(pattern::Text);
    request.addPattern(pattern::Text2);
    request.addPattern(pattern::Toggle);

    const struct {
        const wchar_t* name;
        ControlTypeId type;
        bool text;  // offers the text patterns
    } cases[] = {
        {L"Ondix GTK Test", controltype::Window, false},
        {L"Press", controltype::Button, false},
        {L"Remember me", controltype::CheckBox, false},
        {L"Entry", controltype::Edit, true},
        {L"Notes", controltype::Document, true},
    };
    std::vector<std::pair<std::wstring, ElementPtr>> elements{{L"desktop", root.value()}};
    for (const auto& c : cases) {
        ElementPtr e = findElement(window, c.name, c.type);
        if (c.type == controltype::Window) e = window;
        ASSERT_TRUE(e) << c.name;
        elements.emplace_back(c.name, e);
    }
    for (const auto& [label, element] : elements) {
        auto cached = element->buildUpdatedCache(request);
        ASSERT_TRUE(cached.ok() && cached.value()) << label;
        for (PropertyId id : properties) {
            auto current = element->getCurrentPropertyValue(id);
            auto kept = cached.value()->getCachedPropertyValue(id);
            ASSERT_TRUE(current.ok()) << label << " property " << id;
            ASSERT_TRUE(kept.ok()) << label << " property " << id;
            EXPECT_TRUE(kept.value() == current.value()) << label << " property " << id;
        }
        for (PatternId id : {pattern::Text, pattern::Text2, pattern::Toggle}) {
            auto current = element->getCurrentPattern(id);
            auto kept = cached.value()->getCachedPattern(id);
            ASSERT_TRUE(current.ok() && kept.ok()) << label << " pattern " << id;
            EXPECT_EQ(bool(kept.value()), bool(current.value())) << label << " pattern " << id;
        }
    }
    for (const auto& c : cases) {
        ElementPtr e = c.type == controltype::Window ? window : findElement(window, c.name, c.type);
        auto cached = e->buildUpdatedCache(request);
        ASSERT_TRUE(cached.ok());
        EXPECT_EQ(cached.value()->getCachedPropertyValue(property::IsTextPatternAvailable).value() ==
                      PropertyValue(true),
                  c.text)
            << c.name;
        EXPECT_EQ(cached.value()->cachedControlType().valueOr(0), c.type) << c.name;
        const bool hasWindow = cached.value()->cachedNativeWindowHandle().valueOr(0) != 0;
        EXPECT_EQ(hasWindow, c.type == controltype::Window) << c.name;
    }
}

TEST_F(AtspiAutomationTest, CachedNameStaysWhileTheCurrentNameFollowsARename) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    CacheRequest request;
    request.addProperty(property::Name);
    request.addProperty(property::ControlType);
    request.addProperty(property::BoundingRectangle);
    auto cached = button->buildUpdatedCache(request);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached.value()->cachedName().valueOr(L""), L"Press");
    EXPECT_EQ(cached.value()->cachedControlType().valueOr(0), controltype::Button);
    EXPECT_EQ(cached.value()->cachedClassName().error(), CallError::InvalidArgument);

    app().send("rename button Pushed");
    ASSERT_FALSE(app().waitForLine("done rename").empty());
    EXPECT_TRUE(waitFor([&] { return cached.value()->currentName().valueOr(L"") == L"Pushed"; }));
    EXPECT_EQ(cached.value()->cachedName().valueOr(L""), L"Press");
    app().send("rename button Press");
    ASSERT_FALSE(app().waitForLine("done rename").empty());
}

// Within one read scope an object is asked once: a rename in the middle of a reading is not half
// seen. Another thread, and the thread's next scope, ask the program again.
TEST_F(AtspiAutomationTest, AReadScopeSeesOnePictureOfTheProgram) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    auto otherThreadName = [&] {
        std::wstring name;
        std::thread([&] { name = button->currentName().valueOr(L"?"); }).join();
        return name;
    };
    {
        const ReadScope scope;
        EXPECT_EQ(button->currentName().valueOr(L""), L"Press");
        EXPECT_EQ(button->currentControlType().valueOr(0), controltype::Button);
        app().send("rename button Pushed");
        ASSERT_FALSE(app().waitForLine("done rename").empty());
        EXPECT_TRUE(waitFor([&] { return otherThreadName() == L"Pushed"; }));
        EXPECT_EQ(button->currentName().valueOr(L""), L"Press");
        // A new element of the same object is the same object to the scope.
        ElementPtr again = findElement(window, L"Press", controltype::Button);
        ASSERT_TRUE(again);
        EXPECT_TRUE(automation().compareElements(again, button).valueOr(false));
    }
    EXPECT_EQ(button->currentName().valueOr(L""), L"Pushed");
    {
        const ReadScope next;
        EXPECT_EQ(button->currentName().valueOr(L""), L"Pushed");
    }
    app().send("rename button Press");
    ASSERT_FALSE(app().waitForLine("done rename").empty());
}

TEST_F(AtspiAutomationTest, FocusEventsArriveOncePerGain) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr check = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(check && button);
    auto recorder = std::make_shared<FocusRecorder>();
    CacheRequest request;
    request.addProperty(property::Name);
    ASSERT_TRUE(automation().addFocusChangedEventHandler(&request, recorder).ok());

    // The application learns of our listener on its own time: move the focus until an event comes.
    bool first = waitFor([&] {
        app().send("focus button");
        app().send("focus check");
        return waitFor([&] { return countFocus(*recorder, check) > 0; }, std::chrono::milliseconds(300));
    }, std::chrono::seconds(15));
    ASSERT_TRUE(first);

    // Events of the tries above may still be on their way: a later gain marks their end.
    ElementPtr entry = findElement(window, L"Entry", controltype::Edit);
    ASSERT_TRUE(entry);
    const int entryFirst = countFocus(*recorder, entry);
    app().send("focus entry");
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, entry) > entryFirst; }));

    // From here on every gain counts: button, then check box, each once.
    const int checkBefore = countFocus(*recorder, check);
    const int buttonBefore = countFocus(*recorder, button);
    const int entryBefore = countFocus(*recorder, entry);
    app().send("focus button");
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, button) == buttonBefore + 1; }));
    app().send("focus check");
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, check) == checkBefore + 1; }));
    app().send("focus entry");  // a later event: everything before it has been delivered
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, entry) > entryBefore; }));
    EXPECT_EQ(countFocus(*recorder, check), checkBefore + 1);
    EXPECT_EQ(countFocus(*recorder, button), buttonBefore + 1);

    // The sender comes with the registration's cache.
    auto last = recorder->taken().back();
    EXPECT_EQ(last->cachedName().valueOr(L""), L"Entry");

    auto focused = automation().getFocusedElement();
    ASSERT_TRUE(focused.ok() && focused.value());
    EXPECT_TRUE(automation().compareElements(focused.value(), entry).valueOr(false));
    EXPECT_TRUE(entry->currentHasKeyboardFocus().valueOr(false));
    EXPECT_FALSE(check->currentHasKeyboardFocus().valueOr(true));
    ASSERT_TRUE(automation().removeFocusChangedEventHandler(recorder).ok());
}

TEST_F(AtspiAutomationTest, HitTestsFindTheControlsAtTheirCentres) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    for (auto [name, type] : {std::pair{L"Remember me", controltype::CheckBox},
                              std::pair{L"Press", controltype::Button},
                              std::pair{L"Entry", controltype::Edit}}) {
        ElementPtr e = findElement(window, name, type);
        ASSERT_TRUE(e);
        RectD r = e->currentBoundingRectangle().value();
        auto at = automation().elementFromPoint(Point{int(r.left + r.width / 2), int(r.top + r.height / 2)});
        ASSERT_TRUE(at.ok() && at.value()) << "at " << r.left << "," << r.top;
        EXPECT_TRUE(automation().compareElements(at.value(), e).valueOr(false))
            << "found " << std::string(at.value()->currentName().valueOr(L"?").size(), '?');
    }
}

// A program that stops answering: every call fails with Timeout within the back end's bound, and the
// back end still shuts down; once the program runs again, the same element answers.
TEST_F(AtspiAutomationTest, AStoppedProgramTimesOutAndComesBack) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    auto bounded = makeAtspiAutomation(200);
    auto root = bounded->getRootElement();
    ASSERT_TRUE(root.ok());
    // Under load a walk with the short bound may time out on its way: try again until it ends.
    ElementPtr stoppedButton;
    ASSERT_TRUE(waitFor([&] { return (stoppedButton = findElement(root.value(), L"Press", controltype::Button)) != nullptr; },
                        std::chrono::seconds(30)));
    ASSERT_TRUE(bounded->addFocusChangedEventHandler(nullptr, std::make_shared<FocusRecorder>()).ok());

    ::kill(app().pid(), SIGSTOP);
    EXPECT_EQ(stoppedButton->currentName().error(), CallError::Timeout);
    EXPECT_EQ(stoppedButton->currentBoundingRectangle().error(), CallError::Timeout);
    EXPECT_EQ(stoppedButton->rawNextSibling().error(), CallError::Timeout);
    auto text = stoppedButton->getCurrentPattern(pattern::Invoke);
    EXPECT_EQ(text.error(), CallError::Timeout);
    // A fetch sends its reads at once; each of them ends at the bound.
    CacheRequest request;
    for (PropertyId id : {property::Name, property::ControlType, property::IsTextPatternAvailable,
                          property::NativeWindowHandle})
        request.addProperty(id);
    request.addPattern(pattern::Text);
    auto cached = stoppedButton->buildUpdatedCache(request);
    ASSERT_TRUE(cached.ok());
    for (PropertyId id : {property::Name, property::ControlType, property::IsTextPatternAvailable,
                          property::NativeWindowHandle})
        EXPECT_EQ(cached.value()->getCachedPropertyValue(id).error(), CallError::Timeout) << id;
    EXPECT_EQ(cached.value()->getCachedPattern(pattern::Text).error(), CallError::Timeout);
    bounded.reset();  // shut-down does not wait for the stopped program
    ::kill(app().pid(), SIGCONT);
    EXPECT_TRUE(waitFor([&] { return button->currentName().valueOr(L"") == L"Press"; }));
}

// A program that stops answering for a moment: under a patient deadline a read waits for it past
// the back end's short timeout, and is answered once the program runs again; a program that does
// not come back fails the read once the deadline's unanswered budget is spent, and the reads after
// it fail at once; under a later patient deadline it gets the short timeout only, until it answers.
TEST_F(AtspiAutomationTest, APatientDeadlineWaitsForAProgramBusyForAMoment) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    auto bounded = makeAtspiAutomation(200);
    auto root = bounded->getRootElement();
    ASSERT_TRUE(root.ok());
    ElementPtr button;
    ASSERT_TRUE(waitFor([&] { return (button = findElement(root.value(), L"Press", controltype::Button)) != nullptr; },
                        std::chrono::seconds(30)));

    const pid_t pid = app().pid();
    // The program stopped for 0.8 s while a patient read waits for it: answered once it runs again.
    const auto readWhileStoppedForAMoment = [&] {
        ::kill(pid, SIGSTOP);
        std::thread resume([pid] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            ::kill(pid, SIGCONT);
        });
        CallDeadline deadline(std::chrono::seconds(20), std::chrono::seconds(20), true);
        auto name = button->currentName();
        resume.join();
        EXPECT_EQ(name.valueOr(L"?"), L"Press");
        EXPECT_FALSE(deadline.expired());
    };
    readWhileStoppedForAMoment();
    {
        ::kill(pid, SIGSTOP);
        CallDeadline deadline(std::chrono::seconds(20), std::chrono::milliseconds(300), true);
        EXPECT_EQ(button->currentName().error(), CallError::Timeout);
        EXPECT_TRUE(deadline.expired());
        EXPECT_EQ(button->currentBoundingRectangle().error(), CallError::Timeout);
    }
    {
        // Still stopped: having let a patient call go unanswered, it is given the short timeout only
        // until it answers again (a long budget is not spent on it a second time).
        CallDeadline deadline(std::chrono::seconds(20), std::chrono::seconds(5), true);
        EXPECT_EQ(button->currentName().error(), CallError::Timeout);
        EXPECT_FALSE(deadline.expired());
        ::kill(pid, SIGCONT);
    }
    EXPECT_TRUE(waitFor([&] { return button->currentName().ok(); }));
    // Answering again, it is waited for again.
    readWhileStoppedForAMoment();
    bounded.reset();
    EXPECT_TRUE(waitFor([&] { return window->currentName().ok(); }));
}

// The program stopped while a read waits for it with patience (the reading of a focus gain it told):
// the read waits past the bus's short timeout; once the patience gives way (another program's focus
// came), the waiting read ends at once and the reads after it keep the short timeout, though the
// program is still stopped and the reading's deadline leaves a minute.
TEST_F(AtspiAutomationTest, AReadWaitingWithPatienceEndsAsThePatienceGivesWay) {
    using platform::atspi::Bus;
    using platform::atspi::ObjectRef;
    auto bus = Bus::connect(200, [](const Bus::Event&) {});
    ASSERT_TRUE(bus && bus->connected());
    // The program's own name on the bus.
    std::string name;
    auto names = bus->call(ObjectRef{"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                           "ListNames", nullptr, "(as)");
    ASSERT_TRUE(names.ok());
    GVariantIter* iter = nullptr;
    const gchar* each = nullptr;
    g_variant_get(names.value().get(), "(as)", &iter);
    while (g_variant_iter_loop(iter, "&s", &each))
        if (each[0] == ':' && bus->processIdOf(each).valueOr(0) == app().pid()) name = each;
    g_variant_iter_free(iter);
    ASSERT_FALSE(name.empty());
    const ObjectRef root{name, "/org/a11y/atspi/accessible/root"};
    ASSERT_TRUE(bus->property(root, "org.a11y.atspi.Accessible", "Name").ok());

    const pid_t pid = app().pid();
    auto patience = std::make_shared<Bus::Patience>(name);
    std::atomic<int> ended{0};
    std::atomic<bool> firstTimedOut{false}, secondTimedOut{false};
    ::kill(pid, SIGSTOP);
    std::thread reader([&] {
        const CallDeadline deadline(std::chrono::seconds(60), std::chrono::seconds(60));
        const Bus::WaitingFor waiting(patience);
        auto first = bus->property(root, "org.a11y.atspi.Accessible", "Name");
        firstTimedOut = first.failed() && first.error() == CallError::Timeout;
        ++ended;
        auto second = bus->property(root, "org.a11y.atspi.Accessible", "Description");
        secondTimedOut = second.failed() && second.error() == CallError::Timeout;
        ++ended;
    });
    EXPECT_FALSE(waitFor([&] { return ended > 0; }, std::chrono::seconds(1))) << "the read did not wait";
    patience->giveWay();
    const bool gaveWay = waitFor([&] { return ended == 2; }, std::chrono::seconds(10));
    ::kill(pid, SIGCONT);
    reader.join();
    EXPECT_TRUE(gaveWay) << "the reads went on waiting for the stopped program";
    EXPECT_TRUE(firstTimedOut);
    EXPECT_TRUE(secondTimedOut);
    EXPECT_TRUE(waitFor([&] { return bus->property(root, "org.a11y.atspi.Accessible", "Name").ok(); }));
}

// A control moves into another container (a desktop of its own: the move is not undone).
class AtspiParentChangeTest : public AtspiTest {};

// An element keeps the parent it read for a moment (the walks of one reading share it, copies with
// a cache request too); the next reading sees a new parent.
TEST_F(AtspiParentChangeTest, AParentChangeBetweenReadingsIsSeen) {
    ElementPtr button = control(L"Press", controltype::Button);
    ASSERT_TRUE(button);
    auto box = button->rawParent();
    ASSERT_TRUE(box.ok() && box.value());
    const std::vector<std::int32_t> boxId = box.value()->runtimeId().valueOr({});
    CacheRequest request;
    request.addProperty(property::Name);
    auto copy = button->buildUpdatedCache(request);
    ASSERT_TRUE(copy.ok());

    app().send("wrap button");
    ASSERT_FALSE(app().waitForLine("done wrap").empty());
    auto nameOfParent = [](const ElementPtr& element) {
        auto parent = element->rawParent();
        return parent.ok() && parent.value() ? parent.value()->currentName().valueOr(L"?") : L"(none)";
    };
    // A new element of the same control (the next reading) asks the program.
    ElementPtr fresh = control(L"Press", controltype::Button);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->runtimeId().valueOr({}), button->runtimeId().valueOr({}));
    EXPECT_EQ(nameOfParent(fresh), L"Wrapper");
    // Elements held from before see it once what they kept has expired.
    EXPECT_TRUE(waitFor([&] { return nameOfParent(button) == L"Wrapper"; }));
    EXPECT_TRUE(waitFor([&] { return nameOfParent(copy.value()) == L"Wrapper"; }));
    // The new container sits where the control was.
    auto wrapper = fresh->rawParent();
    ASSERT_TRUE(wrapper.ok() && wrapper.value());
    auto above = wrapper.value()->rawParent();
    ASSERT_TRUE(above.ok() && above.value());
    EXPECT_EQ(above.value()->runtimeId().valueOr({}), boxId);
}

// The program ends while we hold its elements (a desktop of its own).
class AtspiProgramEndTest : public AtspiTest {};

TEST_F(AtspiProgramEndTest, ElementsOfAProgramThatQuitAreGone) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    app().send("quit");
    ASSERT_TRUE(app().waitExit(std::chrono::seconds(10)));
    EXPECT_EQ(button->currentName().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(button->currentBoundingRectangle().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(button->getCurrentPattern(pattern::Invoke).error(), CallError::ElementNotAvailable);
    EXPECT_TRUE(button->rawParent().failed());
    CacheRequest request;
    request.addProperty(property::Name);
    request.addProperty(property::ControlType);
    request.addPattern(pattern::Text);
    auto cached = button->buildUpdatedCache(request);
    ASSERT_TRUE(cached.ok());
    EXPECT_EQ(cached.value()->cachedName().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(cached.value()->cachedControlType().error(), CallError::ElementNotAvailable);
    EXPECT_EQ(cached.value()->getCachedPattern(pattern::Text).error(), CallError::ElementNotAvailable);
    auto root = automation().getRootElement();
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(waitFor([&] { return !findElement(root.value(), L"Ondix GTK Test", controltype::Window); }));
}

}  // namespace
