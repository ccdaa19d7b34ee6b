// The real machine back end: connectivity (and the answer a test gives it), uptime, volume id.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/core/machine.h"
#include "test_support.h"

TEST(SystemMachine, ConnectivityIsOneOfTheAnswersAndATestCanGiveItsOwn) {
    auto machine = platform::makeSystemMachine();
    testsupport::ScopedEnv none("ONDIX_TEST_CONNECTIVITY", std::nullopt);
    const int real = machine->connectivity();
    EXPECT_GE(real, 0);
    EXPECT_LE(real, 3);
    for (int answer : {0, 1, 2, 3}) {
        testsupport::ScopedEnv given("ONDIX_TEST_CONNECTIVITY", std::to_string(answer));
        EXPECT_EQ(machine->connectivity(), answer);
    }
    for (const char* ignored : {"", "4", "-1", "01", "x"}) {
        testsupport::ScopedEnv given("ONDIX_TEST_CONNECTIVITY", std::string(ignored));
        EXPECT_EQ(machine->connectivity(), real) << ignored;
    }
}

TEST(SystemMachine, UptimeFollowsTheBootClockAndTheVolumeIdStays) {
    auto machine = platform::makeSystemMachine();
    double seconds = 0;
    std::ifstream("/proc/uptime") >> seconds;
    const std::uint64_t first = machine->uptimeMilliseconds();
    EXPECT_GE(first + 1000, static_cast<std::uint64_t>(seconds * 1000));
    EXPECT_LE(first, static_cast<std::uint64_t>(seconds * 1000) + 60'000);
    EXPECT_GE(machine->uptimeMilliseconds(), first);
    EXPECT_EQ(machine->rootVolumeId(), machine->rootVolumeId());
}
