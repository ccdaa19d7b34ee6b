// The real screen-reader state on a private session bus: the test runs itself again inside
// dbus-run-session with a temporary home, so no real session or user setting is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/automation/accessibility_state.h"
#include "shell/config/RegistryIntegration.h"
#include "test_support.h"

namespace {

// Runs the same test program in two roles, told apart by this environment variable. Without it,
// the outer test starts the program again on a private session bus with the variable set; with it,
// the AccessibilityStateOnBus tests do the real work, and otherwise they skip. Those tests change
// the flag through the platform object or SetScreenReaderState and check it from outside with
// dbus-send. The last test needs no bus and checks how the platform object behaves when there is
// none.
const char* const kChildMarker = "ONDIX_ACCESSIBILITY_BUS_CHILD";

// Asks the bus through a separate process, so the check does not lean on the reader under test.
// Any other reply comes back with its output, so a failed comparison shows the reason.
std::string busStatus() {
    auto result = testsupport::runProcess(
        {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status", "string:IsEnabled"},
        std::chrono::seconds(20));
    if (result.output.find("boolean true") != std::string::npos) return "on";
    if (result.output.find("boolean false") != std::string::npos) return "off";
    return "unknown: " + result.output;
}

void setBusStatus(bool on) {
    auto result = testsupport::runProcess(
        {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
         "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
         std::string("variant:boolean:") + (on ? "true" : "false")},
        std::chrono::seconds(20));
    // A failed ASSERT leaves only this helper, not the calling test, which is why the caller
    // checks the status again before going on.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

// Run only inside the private bus started by the test below.
TEST(AccessibilityStateOnBus, FlagFollowsTheSetting) {
    if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs inside the private bus only";
    auto state = platform::makeSystemAccessibilityState();
    state->setScreenReaderFlag(true);
    EXPECT_EQ(busStatus(), "on");
    EXPECT_EQ(state->readScreenReaderFlag(), std::optional<bool>(true));
    state->sendAccessibilityKeySequence();  // nothing to send on Linux
    state->setScreenReaderFlag(false);
    EXPECT_EQ(busStatus(), "off");
    EXPECT_EQ(state->readScreenReaderFlag(), std::optional<bool>(false));
}

// The program's start and exit leave the desktop's flag as they found it.
TEST(AccessibilityStateOnBus, StartAndExitGiveTheFlagBack) {
    if (!std::getenv(kChildMarker)) GTEST_SKIP() << "runs inside the private bus only";
    platform::setAccessibilityState(platform::makeSystemAccessibilityState());
    // Both starting values are needed: an exit that just switched the flag off would pass for "off
    // before" and fail for "on before". The second round also shows that the value to restore is
    // taken anew at each start.
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "on before" : "off before");
        setBusStatus(before);
        ASSERT_EQ(busStatus(), before ? "on" : "off");
        SetScreenReaderState(true);
        EXPECT_EQ(busStatus(), "on");
        SetScreenReaderState(false);
        EXPECT_EQ(busStatus(), before ? "on" : "off");
    }
    platform::setAccessibilityState(nullptr);
}

TEST(SystemAccessibilityState, SetsTheAccessibilityBusStatus) {
    if (std::getenv(kChildMarker)) GTEST_SKIP();
    testsupport::TempDir home;
    char self[4096] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    auto result = testsupport::runProcess(
        {"dbus-run-session", "--", self, "--gtest_filter=AccessibilityStateOnBus.*"},
        std::chrono::seconds(60),
        {std::string(kChildMarker) + "=1", "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home / "config",
         "XDG_DATA_HOME=" + home / "data", "XDG_CACHE_HOME=" + home / "cache",
         "XDG_RUNTIME_DIR=" + home.path(), "GSETTINGS_BACKEND=memory"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Exit code 0 alone would also come from a run in which both tests skipped. The count must
    // change when a test is added to that suite.
    EXPECT_NE(result.output.find("[  PASSED  ] 2 tests"), std::string::npos) << result.output;
}

TEST(SystemAccessibilityState, WithoutASessionBusItDoesNothing) {
    testsupport::TempDir runtime;
    testsupport::ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    // An unset address is not enough, because D-Bus clients can fall back to a socket named bus in
    // the runtime folder; an empty folder closes that way too.
    testsupport::ScopedEnv noSocket("XDG_RUNTIME_DIR", runtime.path());
    auto state = platform::makeSystemAccessibilityState();
    state->setScreenReaderFlag(true);  // returns at once, starts no bus of its own
    state->setScreenReaderFlag(false);
    EXPECT_EQ(state->readScreenReaderFlag(), std::nullopt);
}

}  // namespace
