// The temporary files of settings writes killed in the middle: removed at the next start when
// their writer is gone, kept while it may still be writing, and nothing of another naming touched.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "shell/config/ConfigTempFiles.h"
#include "test_support.h"

namespace {

pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void SetModifiedAgo(const std::string& path, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(ConfigTempFiles, OnlyTheStoresOwnFilesOfGoneWritersAreRemoved) {
    testsupport::TempDir dir("ondix-temp");
    const pid_t live = ::fork();  // started now, before the files below are written
    if (live == 0) {
        ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(live, 0);
    const std::string ended = std::to_string(EndedProcess());
    const std::string living = std::to_string(live);
    const std::string own = std::to_string(::getpid());

    struct File {
        std::string name;
        bool removed;
        int modifiedAgo = 0;  // seconds
    };
    const File files[] = {
        {"Ondix.ini." + ended + "-0.tmp", true},
        {"Ondix.ini." + ended + "-17.tmp", true},
        // Its id was given to a process that started long after the file was written.
        {"Ondix.ini." + living + "-2.tmp", true, 3600},
        {"Ondix.ini." + living + "-3.tmp", false},  // may still be being written
        {"Ondix.ini." + own + "-0.tmp", false},
        {"Ondix.ini", false},
        {"Ondix.ini.lock", false},
        {"registry.ini." + ended + "-0.tmp", false},
        {"Ondix.ini." + ended + ".tmp", false},
        {"Ondix.ini." + ended + "-0.tmp.bak", false},
        {"Ondix.ini.x" + ended + "-0.tmp", false},
        {"Ondix.ini.-0.tmp", false},
    };
    for (const File& f : files) {
        testsupport::writeFile(dir / f.name, "[Text]\r\nsize=5\r\n");
        if (f.modifiedAgo) SetModifiedAgo(dir / f.name, f.modifiedAgo);
    }
    // A folder and a link of that naming are no files the store wrote.
    testsupport::makeDirs(dir / ("Ondix.ini." + ended + "-1.tmp"));
    ASSERT_EQ(::symlink((dir / "Ondix.ini").c_str(), (dir / ("Ondix.ini." + ended + "-2.tmp")).c_str()), 0);

    EXPECT_EQ(RemoveStaleConfigTempFiles(dir.path()), 3);
    for (const File& f : files) EXPECT_EQ(!std::filesystem::exists(dir / f.name), f.removed) << f.name;
    EXPECT_TRUE(std::filesystem::is_directory(dir / ("Ondix.ini." + ended + "-1.tmp")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / ("Ondix.ini." + ended + "-2.tmp")));
    EXPECT_EQ(RemoveStaleConfigTempFiles(dir.path() + "/missing"), 0);

    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
}

}  // namespace
