// The real paths back end: folders from the XDG variables and the user-dirs file, the program's
// own folder, new GUIDs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "platform/core/paths.h"
#include "test_support.h"

using testsupport::ScopedEnv;

namespace {

// Checks the object from makeSystemPaths against the environment, the running test binary and the
// GUID formatter. The folder tests point HOME at a temporary directory and then change the XDG
// variables or the user-dirs file while the same object stays in use, so they pass only if each
// call works from the current state, not from one kept at construction.
TEST(SystemPaths, LocalAppDataFollowsXdgDataHome) {
    testsupport::TempDir home;
    ScopedEnv homeVar("HOME", home.path());
    auto paths = platform::makeSystemPaths();
    {
        // The value ends in a slash and the expected folder does not, so the slash has to be
        // dropped.
        ScopedEnv data("XDG_DATA_HOME", home / "data/");
        EXPECT_EQ(paths->localAppDataFolder(), home / "data");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", std::string("relative/is/ignored"));
        EXPECT_EQ(paths->localAppDataFolder(), home / ".local/share");
    }
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    EXPECT_EQ(paths->localAppDataFolder(), home / ".local/share");
}

TEST(SystemPaths, PicturesFolderFromTheUserDirsFile) {
    testsupport::TempDir home;
    ScopedEnv homeVar("HOME", home.path());
    ScopedEnv config("XDG_CONFIG_HOME", home / "cfg");
    auto paths = platform::makeSystemPaths();
    // The cfg folder does not exist yet, so this is the fallback under HOME.
    EXPECT_EQ(paths->picturesFolder(), home / "Pictures");
    testsupport::makeDirs(home / "cfg");
    // The comment and the desktop entry stand before the wanted line and must be skipped. $HOME
    // inside the quotes is expanded, while the absolute path written next is returned as it
    // stands.
    testsupport::writeFile(home / "cfg/user-dirs.dirs",
                           "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    EXPECT_EQ(paths->picturesFolder(), home / "Bilder");
    testsupport::writeFile(home / "cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/photos\"\n");
    EXPECT_EQ(paths->picturesFolder(), "/srv/photos");
}

TEST(SystemPaths, ProgramFolderAndComputerName) {
    auto paths = platform::makeSystemPaths();
    const std::string exe = paths->executablePath();
    // The expected name is the test binary's own, so renaming that target breaks this line.
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "shell_paths_test");
    EXPECT_EQ(paths->programFolder(), exe.substr(0, exe.rfind('/')));
    EXPECT_TRUE(testsupport::fileExists(exe));
    EXPECT_FALSE(paths->computerName().empty());
}

TEST(SystemPaths, GuidsAreRandomVersion4) {
    auto paths = platform::makeSystemPaths();
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const platform::Guid g = paths->newGuid();
        // The top four bits of data3 hold the version, so 0x4ABC >> 12 gives 4. The top two bits
        // of data4[0] must be 10, which allows 0x80 to 0xBF.
        EXPECT_EQ(g.data3 >> 12, 4);
        EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
        seen.insert(platform::formatGuid(g));
    }
    // The set drops duplicates, so 50 entries mean that no identifier came twice.
    EXPECT_EQ(seen.size(), 50u);
    platform::Guid known;
    known.data1 = 0x0123ABCD;
    known.data2 = 0x4567;
    known.data3 = 0x89EF;
    const std::uint8_t tail[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::copy(tail, tail + 8, known.data4);
    // The first two bytes of data4 make the fourth group and the other six the last one. The
    // formatter does not insist on version 4: data3 is 0x89EF here.
    EXPECT_EQ(platform::formatGuid(known), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
}

}  // namespace
