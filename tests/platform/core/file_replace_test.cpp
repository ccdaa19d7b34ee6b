// Reading files someone else may have placed, and replacing a file's content: what is read, what is
// refused without waiting or growing, and that a link at the name is never followed.
#include "platform/core/file_replace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

TEST(ReadRegularFile, ReadsOnlyARegularFileOfAtMostItsLimit) {
    TempDir dir("ondix-read-regular");
    writeFile(dir / "small", "abc");
    writeFile(dir / "empty", "");
    writeFile(dir / "large", std::string(101, 'x'));
    ASSERT_EQ(::symlink((dir / "small").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir / "endless").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a plain open would wait for one
    struct Case {
        std::string path;
        bool read;
        std::string bytes;
    } cases[] = {
        {dir / "small", true, "abc"},
        {dir / "empty", true, ""},
        {dir / "large", false, ""},     // more than the limit
        {dir / "link", false, ""},      // a link to a readable file
        {dir / "endless", false, ""},   // a link to a device without end
        {"/dev/zero", false, ""},       // the device itself
        {dir / "fifo", false, ""},
        {dir.path(), false, ""},        // a folder
        {dir / "missing", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string bytes = "unchanged";
        EXPECT_EQ(platform::readRegularFile(c.path, 100, bytes), c.read);
        EXPECT_EQ(bytes, c.read ? c.bytes : "unchanged");
    }
    // What was opened is told.
    struct stat info{};
    std::string bytes;
    ASSERT_TRUE(platform::readRegularFile(dir / "small", 100, bytes, &info));
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 3);
}

TEST(ReplaceFileContents, ReplacesALinkAtTheNameAndLeavesItsTarget) {
    TempDir dir("ondix-replace");
    writeFile(dir / "target", "kept");
    ASSERT_EQ(::chmod((dir / "target").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "file").c_str()), 0);
    std::string error;
    ASSERT_TRUE(platform::replaceFileContents(dir / "file", "new", &error, 0640)) << error;
    struct stat info{};
    ASSERT_EQ(::lstat((dir / "file").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << "the link itself was replaced";
    EXPECT_EQ(info.st_mode & 07777, 0640u) << "exactly the mode asked for";
    EXPECT_EQ(readFile(dir / "file"), "new");
    EXPECT_EQ(readFile(dir / "target"), "kept");
    ASSERT_EQ(::stat((dir / "target").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

}  // namespace
