// The real machine back end: connectivity (and the answer a test gives it), uptime, volume id.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

TEST(SystemMachine, UptimeFollowsTheBootClock) {
    auto machine = platform::makeSystemMachine();
    double seconds = 0;
    std::ifstream("/proc/uptime") >> seconds;
    const std::uint64_t first = machine->uptimeMilliseconds();
    EXPECT_GE(first + 1000, static_cast<std::uint64_t>(seconds * 1000));
    EXPECT_LE(first, static_cast<std::uint64_t>(seconds * 1000) + 60'000);
    EXPECT_GE(machine->uptimeMilliseconds(), first);
}

// The volume id is the root file system's UUID where a block device with one holds it, else the
// file system's own identifier as 16 hex digits; both read here by other programs than ours.
TEST(SystemMachine, TheVolumeIdIsTheRootFileSystemsIdentifier) {
    const auto trimmed = [](std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text;
    };
    std::string expected;
    const auto uuid = testsupport::runProcess({"findmnt", "--noheadings", "--output", "UUID", "--mountpoint", "/"});
    const std::string listed = trimmed(uuid.output);
    struct stat device {};
    if (uuid.exitCode == 0 && !listed.empty() && ::stat(("/dev/disk/by-uuid/" + listed).c_str(), &device) == 0)
        expected = listed;
    if (expected.empty()) {
        const auto fsid = testsupport::runProcess(
            {"python3", "-c", "import os; print('%016x' % os.statvfs('/').f_fsid)"});
        ASSERT_EQ(fsid.exitCode, 0) << fsid.output;
        expected = trimmed(fsid.output);
    }
    ASSERT_FALSE(expected.empty());
    auto machine = platform::makeSystemMachine();
    EXPECT_EQ(machine->rootVolumeId(), expected);
}
