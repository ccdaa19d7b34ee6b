// The settings copy for the sign-in screen: what it leaves out, how it is written, what it refuses.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "shell/config/SettingsCopy.h"
#include "test_support.h"

// Fixes the rules of the sign-in-screen copy in two steps: first the text filter
// WithoutAccountEntries by itself, then CopySettingsForSignInScreen on real files in a temporary
// folder. The filter table compares exact text, so kept lines must also keep their line ends. The
// file tests check the result together with what is on disk: content and mode after a success, no
// target after most refusals.
TEST(SettingsCopy, AccountEntriesOfTheRootAreLeftOut) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    for (const Case& c : {
             // An entry goes only if it stands before the first group line and its whole name
             // matches, whatever its case, surrounding blanks or leading exclamation mark. So "
             // Token = a" goes, while "tokens=1" and a token inside [Group] stay.
             Case{L"token=a\r\nx=1\r\n", L"x=1\r\n"},
             Case{L"  Token = a\nFEATURES=b\ndisplayname=c\nkeep=1", L"keep=1"},
             Case{L"!token=fixed\r\n", L""},
             Case{L"tokens=1\r\nmytoken=2\r\n", L"tokens=1\r\nmytoken=2\r\n"},
             Case{L"; token=comment\r\n[Group]\r\ntoken=in a group\r\n", L"; token=comment\r\n[Group]\r\ntoken=in a group\r\n"},
             Case{L"a=1\r[Reader]\rfeatures=2\r", L"a=1\r[Reader]\rfeatures=2\r"},
             Case{L"", L""},
         })
        EXPECT_EQ(WithoutAccountEntries(c.in), c.out);
}

TEST(SettingsCopy, CopyIsNeverMoreOpenThanItsSource) {
    testsupport::TempDir dir;
    struct Case {
        mode_t source;
        mode_t copy;
    };
    // The pairs fit (source & 0644) | 0600: 0666 loses write for group and others, and 0400 gains
    // write for the owner.
    for (const Case& c : {Case{0600, 0600}, Case{0644, 0644}, Case{0666, 0644}, Case{0640, 0640}, Case{0400, 0600}}) {
        const std::string source = dir / "Ondix.ini", target = dir / "copy.ini";
        testsupport::writeFile(source, "a=1\r\ntoken=t\r\n");
        ::chmod(source.c_str(), c.source);
        // The target already exists with mode 0666, so a copy that kept the old file's mode would
        // fail the check.
        testsupport::writeFile(target, "old");
        ::chmod(target.c_str(), 0666);
        ASSERT_TRUE(CopySettingsForSignInScreen(source, target));
        struct stat st{};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.copy) << std::oct << c.source;
        EXPECT_EQ(testsupport::readFile(target), "a=1\r\n");
    }
}

TEST(SettingsCopy, RefusesWhatIsNotTheUsersOwnFile) {
    testsupport::TempDir dir;
    const std::string target = dir / "copy.ini";
    testsupport::writeFile(dir / "other.ini", "secret=1\r\n");
    ::symlink((dir / "other.ini").c_str(), (dir / "link.ini").c_str());
    ::symlink("/dev/zero", (dir / "zero.ini").c_str());
    testsupport::makeDirs(dir / "folder.ini");
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    // One byte over the limit, in an otherwise ordinary file, so size alone is the ground for
    // refusal.
    testsupport::writeFile(dir / "huge.ini", std::string(kSettingsCopyMaxBytes + 1, 'a'));
    // Each is refused at once: a FIFO is never waited on, a device link never read.
    for (const char* name : {"missing.ini", "link.ini", "zero.ini", "folder.ini", "fifo.ini", "huge.ini"}) {
        EXPECT_FALSE(CopySettingsForSignInScreen(dir / name, target)) << name;
        EXPECT_FALSE(testsupport::fileExists(target)) << name;
    }
    // Only root can give a file away, and root can read it regardless of owner, so this refusal
    // must come from an ownership check and not from a failed open.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "other.ini").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(CopySettingsForSignInScreen(dir / "other.ini", target)) << "another user's file";
        EXPECT_FALSE(testsupport::fileExists(target));
    }
}

TEST(SettingsCopy, UnwritableTargetFolderLeavesNothingBehind) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Ondix.ini", "a=1\r\n");
    EXPECT_FALSE(CopySettingsForSignInScreen(dir / "Ondix.ini", dir / "no/such/folder/Ondix.ini"));
}
