// The program and the updater share the file: two processes writing different keys at once (with
// the lock file and the replacing write, neither loses the other's entries), and a read after
// another writer's change.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "config_sandbox.h"
#include "platform/core/file_replace.h"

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


// The store parses the file again only when it changed since its last read: whatever another
// writer does to the file after a read is seen by the next read, also when the size stays the same.
TEST(ConfigStoreProcesses, AReadSeesWhatAnotherWriterDidSinceTheLastRead) {
    auto inPlace = [](const ConfigSandbox& box, int size) {
        testsupport::writeFile(box.file(), "[Text]\r\nsize=" + std::to_string(size) + "\r\n");
    };
    struct Case {
        const char* name;
        std::function<void(const ConfigSandbox&, int)> write;
        bool afterSettling;  // the file had not changed for more than a second before the read
    };
    const Case cases[] = {
        {"another process through the store", [](const ConfigSandbox&, int size) {
             const pid_t pid = ::fork();
             if (pid == 0) {
                 WriteConfigLong("/Text/size", size);
                 ::_exit(0);
             }
             ::waitpid(pid, nullptr, 0);
         }, false},
        {"a file put in its place (a settings copy, an updater)", [](const ConfigSandbox& box, int size) {
             ASSERT_TRUE(platform::replaceFileContents(box.file(), "[Text]\r\nsize=" + std::to_string(size) + "\r\n"));
         }, false},
        {"an editor writing in place, at once", inPlace, false},
        {"an editor writing in place, a while later", inPlace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigSandbox sandbox;
        sandbox.store("[Text]\r\nsize=11\r\n");
        // Sleeping is the case here: a change that comes when the file's stamp has settled.
        if (c.afterSettling) std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        std::int32_t size = 0;
        ASSERT_TRUE(ReadConfigLong("/Text/size", size, 0));
        EXPECT_EQ(size, 11);
        ASSERT_TRUE(ReadConfigLong("/Text/size", size, 0));  // from memory when the stamp has settled
        c.write(sandbox, 22);
        ASSERT_TRUE(ReadConfigLong("/Text/size", size, 0));
        EXPECT_EQ(size, 22);
        // This process's own write on top of it keeps the other's line order and value.
        WriteConfigLong("/Text/color", 3);
        EXPECT_EQ(sandbox.stored(), "[Text]\r\nsize=22\r\ncolor=3\r\n");
    }
}

}  // namespace
