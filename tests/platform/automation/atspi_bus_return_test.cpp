// The AT-SPI2 back end without an accessibility bus at start, and after the bus ended and started
// again: it connects when the bus comes, asks again for the events its handlers need, and reads the
// applications of the new bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "atspi_fixture.h"
#include "gtk_desktop.h"
#include "platform/real/atspi/atspi_automation.h"
#include "test_support.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::waitFor;

class FocusNames : public FocusChangedEventHandler {
public:
    void handleFocusChangedEvent(const ElementPtr& sender) override {
        const std::wstring name = sender->cachedName().valueOr(sender->currentName().valueOr(L"?"));
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(name);
    }
    int count(const std::wstring& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& seen : names_) n += seen == name;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::wstring> names_;
};

bool desktopIsEmpty(Automation& automation) {
    auto root = automation.getRootElement();
    return root.ok() && root.value() && atspitest::children(root.value()).empty();
}

TEST(AtspiBusReturn, ReadingsBeginWhenTheBusStartsLateAndResumeWhenItComesBack) {
    char dir[] = "/tmp/ondix-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string socket = std::string(dir) + "/bus";
    ::setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    ::unsetenv("NO_AT_BRIDGE");
    Child windowManager({"evilwm"});

    // Made before any bus exists: the desktop reads as empty, and the handler waits for one.
    auto automation = makeAtspiAutomation(3000);
    EXPECT_TRUE(desktopIsEmpty(*automation));
    const ElementPtr rootBeforeAnyBus = automation->getRootElement().valueOr(nullptr);
    ASSERT_TRUE(rootBeforeAnyBus);
    auto focusNames = std::make_shared<FocusNames>();
    CacheRequest request;
    request.addProperty(property::Name);
    ASSERT_TRUE(automation->addFocusChangedEventHandler(&request, focusNames).ok());

    const char* program = std::getenv("ONDIX_GTK_TEST_APP");
    for (const char* round : {"the bus started late", "the bus started again"}) {
        SCOPED_TRACE(round);
        auto bus = testsupport::startAccessibilityBus(socket);
        ASSERT_TRUE(bus);
        auto app = std::make_unique<Child>(std::vector<std::string>{program ? program : "ondix_gtk_test_app"}, true);
        ASSERT_FALSE(app->waitForLine("ready", 90s).empty());

        // The program's frame is read on the new bus.
        ElementPtr frame;
        ASSERT_TRUE(waitFor([&] {
            auto root = automation->getRootElement();
            if (root.ok() && root.value())
                frame = atspitest::findElement(root.value(), L"Ondix GTK Test", controltype::Window, 200);
            return frame != nullptr;
        }, 60s));
        // Above its application lies the desktop, the one taken before any bus existed: readers that
        // climb to the root they took at their start still find it.
        auto application = frame->rawParent();
        ASSERT_TRUE(application.ok() && application.value());
        auto desktop = application.value()->rawParent();
        ASSERT_TRUE(desktop.ok() && desktop.value());
        EXPECT_TRUE(automation->compareElements(desktop.value(), rootBeforeAnyBus).valueOr(false));

        // Its focus events reach the handler registered before this bus existed.
        const int before = focusNames->count(L"Entry");
        ASSERT_EQ(std::system("xdotool search --sync --name 'Ondix GTK Test' windowfocus --sync >/dev/null 2>&1"), 0);
        EXPECT_TRUE(waitFor([&] {
            app->send("focus button");
            app->send("focus entry");
            return waitFor([&] { return focusNames->count(L"Entry") > before; }, 500ms);
        }, 30s));

        // The bus ends (the program with it): the back end reads an empty desktop again.
        app.reset();
        bus.reset();
        EXPECT_TRUE(waitFor([&] { return desktopIsEmpty(*automation); }, 30s));
    }
    automation.reset();
    ::unlink(socket.c_str());
    ::rmdir(dir);
}

}  // namespace
