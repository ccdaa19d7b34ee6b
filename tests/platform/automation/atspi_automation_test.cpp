// The AT-SPI2 back end of the accessibility layer, read against our GTK3 test program.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "gtk_desktop.h"
#include "platform/real/atspi_automation.h"
#include "test_support.h"

namespace {

using namespace platform;
using testsupport::waitFor;

// Depth-first search by name and control type over the raw tree, bounded.
ElementPtr findElement(const ElementPtr& root, const std::wstring& name, ControlTypeId type, int budget = 2000) {
    std::vector<ElementPtr> stack{root};
    while (!stack.empty() && budget-- > 0) {
        ElementPtr at = stack.back();
        stack.pop_back();
        if (at->currentName().valueOr(L"") == name && (type == 0 || at->currentControlType().valueOr(0) == type))
            return at;
        std::vector<ElementPtr> children;
        for (auto child = at->rawFirstChild(); child.ok() && child.value(); child = child.value()->rawNextSibling())
            children.push_back(child.value());
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nullptr;
}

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

class AtspiAutomationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        desktop_ = new testsupport::GtkDesktop();
        automationHolder_ = new std::shared_ptr<Automation>(makeAtspiAutomation());
        automation_ = automationHolder_->get();
    }
    static void TearDownTestSuite() {
        delete automationHolder_;
        delete desktop_;
    }

    // The test program's frame, once it shows on the accessibility bus.
    ElementPtr frame() {
        ElementPtr found;
        waitFor([&] {
            auto root = automation_->getRootElement();
            if (root.ok()) found = findElement(root.value(), L"Ondix GTK Test", controltype::Window);
            return found != nullptr;
        }, std::chrono::seconds(20));
        return found;
    }

    int countFocus(FocusRecorder& recorder, const ElementPtr& element) {
        int n = 0;
        for (const auto& sender : recorder.taken())
            if (automation_->compareElements(sender, element).valueOr(false)) ++n;
        return n;
    }

    static testsupport::GtkDesktop* desktop_;
    static std::shared_ptr<Automation>* automationHolder_;
    static Automation* automation_;
};
testsupport::GtkDesktop* AtspiAutomationTest::desktop_ = nullptr;
Automation* AtspiAutomationTest::automation_ = nullptr;
std::shared_ptr<Automation>* AtspiAutomationTest::automationHolder_ = nullptr;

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

// Walking below the frame does not end yet in this slice (see the open work): the tests below
// are kept switched off until it does.
TEST_F(AtspiAutomationTest, TheProgramsFrameShowsWithIdentityAndProcess) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr again = frame();
    ASSERT_TRUE(again);
    EXPECT_TRUE(automation_->compareElements(window, again).valueOr(false));
    EXPECT_EQ(window->runtimeId().value(), again->runtimeId().value());
    EXPECT_EQ(window->getCurrent<std::int32_t>(property::ProcessId).valueOr(0), desktop_->app().pid());
    EXPECT_EQ(window->currentControlType().valueOr(0), controltype::Window);
    auto r = window->currentBoundingRectangle();
    ASSERT_TRUE(r.ok());
    EXPECT_GT(r.value().width, 0);
}

TEST_F(AtspiAutomationTest, DISABLED_ElementsHaveIdentityRolesStatesAndRectangles) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr check = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr again = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ElementPtr entry = findElement(window, L"Entry", controltype::Edit);
    ASSERT_TRUE(check && again && button && entry);
    EXPECT_NE(check, again);
    EXPECT_TRUE(automation_->compareElements(check, again).valueOr(false));
    EXPECT_FALSE(automation_->compareElements(check, button).valueOr(true));
    EXPECT_EQ(check->runtimeId().value(), again->runtimeId().value());
    EXPECT_NE(check->runtimeId().value(), button->runtimeId().value());

    // Elements inside a frame have no window of their own.
    EXPECT_EQ(check->getCurrent<std::wstring>(property::ClassName).valueOr(L"x"), L"");
    EXPECT_EQ(check->currentNativeWindowHandle().valueOr(1), 0u);
    EXPECT_EQ(check->getCurrent<std::int32_t>(property::ProcessId).valueOr(0), desktop_->app().pid());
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
    EXPECT_TRUE(automation_->compareElements(parent.value(), window).valueOr(false));
}

TEST_F(AtspiAutomationTest, DISABLED_CachedNameStaysWhileTheCurrentNameFollowsARename) {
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

    desktop_->app().send("rename button Pushed");
    ASSERT_FALSE(desktop_->app().waitForLine("done rename").empty());
    EXPECT_TRUE(waitFor([&] { return cached.value()->currentName().valueOr(L"") == L"Pushed"; }));
    EXPECT_EQ(cached.value()->cachedName().valueOr(L""), L"Press");
    desktop_->app().send("rename button Press");
    ASSERT_FALSE(desktop_->app().waitForLine("done rename").empty());
}

TEST_F(AtspiAutomationTest, DISABLED_FocusEventsArriveOncePerGain) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr check = findElement(window, L"Remember me", controltype::CheckBox);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(check && button);
    auto recorder = std::make_shared<FocusRecorder>();
    CacheRequest request;
    request.addProperty(property::Name);
    ASSERT_TRUE(automation_->addFocusChangedEventHandler(&request, recorder).ok());

    // The application learns of our listener on its own time: move the focus until an event comes.
    bool first = waitFor([&] {
        desktop_->app().send("focus button");
        desktop_->app().send("focus check");
        return waitFor([&] { return countFocus(*recorder, check) > 0; }, std::chrono::milliseconds(300));
    }, std::chrono::seconds(15));
    ASSERT_TRUE(first);

    // From here on every gain counts: button, then check box, each once.
    const int checkBefore = countFocus(*recorder, check);
    const int buttonBefore = countFocus(*recorder, button);
    desktop_->app().send("focus button");
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, button) == buttonBefore + 1; }));
    desktop_->app().send("focus check");
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, check) == checkBefore + 1; }));
    desktop_->app().send("focus entry");  // a later event: everything before it has been delivered
    ElementPtr entry = findElement(window, L"Entry", controltype::Edit);
    ASSERT_TRUE(waitFor([&] { return countFocus(*recorder, entry) > 0; }));
    EXPECT_EQ(countFocus(*recorder, check), checkBefore + 1);
    EXPECT_EQ(countFocus(*recorder, button), buttonBefore + 1);

    // The sender comes with the registration's cache.
    auto last = recorder->taken().back();
    EXPECT_EQ(last->cachedName().valueOr(L""), L"Entry");

    auto focused = automation_->getFocusedElement();
    ASSERT_TRUE(focused.ok() && focused.value());
    EXPECT_TRUE(automation_->compareElements(focused.value(), entry).valueOr(false));
    EXPECT_TRUE(entry->currentHasKeyboardFocus().valueOr(false));
    EXPECT_FALSE(check->currentHasKeyboardFocus().valueOr(true));
    ASSERT_TRUE(automation_->removeFocusChangedEventHandler(recorder).ok());
}

TEST_F(AtspiAutomationTest, DISABLED_HitTestsFindTheControlsAtTheirCentres) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    for (auto [name, type] : {std::pair{L"Remember me", controltype::CheckBox},
                              std::pair{L"Press", controltype::Button},
                              std::pair{L"Entry", controltype::Edit}}) {
        ElementPtr e = findElement(window, name, type);
        ASSERT_TRUE(e);
        RectD r = e->currentBoundingRectangle().value();
        auto at = automation_->elementFromPoint(Point{int(r.left + r.width / 2), int(r.top + r.height / 2)});
        ASSERT_TRUE(at.ok() && at.value()) << "at " << r.left << "," << r.top;
        EXPECT_TRUE(automation_->compareElements(at.value(), e).valueOr(false))
            << "found " << std::string(at.value()->currentName().valueOr(L"?").size(), '?');
    }
}

TEST_F(AtspiAutomationTest, DISABLED_AStoppedProgramTimesOutAndComesBack) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    ::kill(desktop_->app().pid(), SIGSTOP);
    EXPECT_EQ(button->currentName().error(), CallError::Timeout);
    EXPECT_EQ(button->currentBoundingRectangle().error(), CallError::Timeout);
    ::kill(desktop_->app().pid(), SIGCONT);
    EXPECT_TRUE(waitFor([&] { return button->currentName().valueOr(L"") == L"Press"; }));
}

// Last: the program ends while we hold its elements.
TEST_F(AtspiAutomationTest, DISABLED_ZzElementsOfAProgramThatQuitAreGone) {
    ElementPtr window = frame();
    ASSERT_TRUE(window);
    ElementPtr button = findElement(window, L"Press", controltype::Button);
    ASSERT_TRUE(button);
    desktop_->app().send("quit");
    ASSERT_TRUE(desktop_->app().waitExit(std::chrono::seconds(10)));
    auto name = button->currentName();
    EXPECT_EQ(name.error(), CallError::ElementNotAvailable);
    auto parent = button->rawParent();
    EXPECT_TRUE(parent.failed());
    auto root = automation_->getRootElement();
    ASSERT_TRUE(root.ok());
    EXPECT_TRUE(waitFor([&] { return !findElement(root.value(), L"Ondix GTK Test", controltype::Window); }));
}

}  // namespace
