// Two processes (the program and the updater share the file) writing different keys at once:
// with the lock file and the replacing write, neither loses the other's entries.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config_sandbox.h"

namespace {

TEST(ConfigStoreProcesses, WritersInTwoProcessesLoseNothing) {
    ConfigSandbox sandbox;
    sandbox.store("; shared by two programs\r\ndeviceId={KEEP}\r\n");
    constexpr int kProcesses = 2, kWrites = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kWrites; ++i) WriteConfigLong(wxString::Format("/P%d/k%d", p, i), i);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWrites; ++i) {
            std::int32_t value = -1;
            EXPECT_TRUE(ReadConfigLong(wxString::Format("/P%d/k%d", p, i), value, -1)) << p << " " << i;
            EXPECT_EQ(value, i);
        }
    wxString id;
    EXPECT_TRUE(ReadConfigString("/deviceId", id));
    EXPECT_EQ(id, "{KEEP}");
    EXPECT_EQ(sandbox.stored().rfind("; shared by two programs\r\n", 0), 0u);
}

}  // namespace
