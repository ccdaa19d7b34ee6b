/*
 * Checks both desktop back ends and the accessor that hands one out. The system one is held to
 * fixed answers, the fake to what a test sets in it and what it records about calling threads. DPI
 * awareness belongs to a thread, so helper threads are joined before their results are compared.
 * The accessor is shared state, which its test resets before and after use.
 */
#include "platform/core/desktop.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/fake/fake_desktop.h"
#include "platform/core/messages.h"

using namespace platform;

TEST(SystemDesktop, OneDefaultDesktopAt96DpiWithAwarenessPerThread) {
    auto d = makeSystemDesktop();
    EXPECT_EQ(d->inputDesktopName(), "Default");
    EXPECT_TRUE(d->attachThreadToInputDesktop());
    EXPECT_EQ(d->dpiForPoint(5000, -20), 96);
    EXPECT_EQ(d->dpiForWindow(0), 96);
    EXPECT_EQ(d->systemDpi(), 96);

    d->setThreadDpiAwareness(DpiAwareness::PerMonitorAwareV2);
    EXPECT_EQ(d->threadDpiAwareness(), DpiAwareness::PerMonitorAwareV2);
    DpiAwareness other = DpiAwareness::SystemAware;
    // `other` starts as SystemAware, so reading Unaware proves the new thread answered and did not
    // inherit this thread's setting.
    std::thread([&] { other = d->threadDpiAwareness(); }).join();
    EXPECT_EQ(other, DpiAwareness::Unaware);
    d->setThreadDpiAwareness(DpiAwareness::Unaware);
}

TEST(FakeDesktop, PlaysTheSignInDesktopRefusesAttachAndRecords) {
    FakeDesktop d;
    EXPECT_EQ(d.inputDesktopName(), "Default");
    d.setInputDesktopName("winlogon");
    EXPECT_EQ(d.inputDesktopName(), "winlogon");
    d.setInputDesktopName("");
    EXPECT_EQ(d.inputDesktopName(), "");

    EXPECT_TRUE(d.attachThreadToInputDesktop());
    d.setAttachRefused(true);
    ThreadId worker = 0;
    bool attached = true;
    std::thread([&] {
        worker = currentThreadId();
        attached = d.attachThreadToInputDesktop();
        d.setThreadDpiAwareness(DpiAwareness::PerMonitorAwareV2);
    }).join();
    EXPECT_FALSE(attached);
    // The refused worker is listed too: attempts are recorded, in call order, whatever their
    // outcome.
    EXPECT_EQ(d.attachedThreads(), (std::vector<ThreadId>{currentThreadId(), worker}));
    EXPECT_EQ(d.awarenessByThread().at(worker), DpiAwareness::PerMonitorAwareV2);
    EXPECT_EQ(d.threadDpiAwareness(), DpiAwareness::Unaware);

    d.setWindowDpi(7, 144);
    d.setPointDpi(120);
    EXPECT_EQ(d.dpiForWindow(7), 144);
    EXPECT_EQ(d.dpiForWindow(8), 96);
    EXPECT_EQ(d.dpiForPoint(0, 0), 120);
}

TEST(DesktopAccessor, DefaultsToTheFakeAndTakesAnInstalledBackEnd) {
    setDesktop(nullptr);
    auto fake = std::dynamic_pointer_cast<FakeDesktop>(desktop());
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(desktop(), fake);  // the same one on every call
    auto real = makeSystemDesktop();
    setDesktop(real);
    EXPECT_EQ(desktop(), real);
    // Later tests in this process would otherwise get the system back end.
    setDesktop(nullptr);
}
