// The real Ondix reads where a search moves the user's place while the focus stays in the field typed
// into: gnome-system-monitor's process tree filtered by its search field reads the row it lands on.
// One program per test program (ONDIX_SEARCH_APP).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

bool installed(const std::string& program) {
    return !apptest::Shell("command -v " + program + " 2>/dev/null").empty();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(SearchReading, TheRowASearchLandsOnIsRead) {
    const std::string app = std::getenv("ONDIX_SEARCH_APP") ? std::getenv("ONDIX_SEARCH_APP") : "";
    if (app != "sysmon") GTEST_SKIP() << "another case of this program";
    if (!installed("gnome-system-monitor"))
        GTEST_SKIP() << "gnome-system-monitor is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    // A process of a name no other has, that the search finds (it ends with the desktop).
    testsupport::TempDir folder("ondix-search");
    const std::string sleeper = folder.path() + "/ondixquokka";
    std::filesystem::copy_file("/bin/sleep", sleeper);
    std::filesystem::permissions(sleeper, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    desktop.start({sleeper, "900"});
    std::string why;
    const std::string window = desktop.openWithReader({"gnome-system-monitor"}, false, "^System Monitor$", "Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();

    // Tab until the process tree takes the focus, and Down to a row of it: typing there moves the focus
    // to the search field, and the tree, filtered by what is typed, moves its cursor to the one row
    // left while the focus stays in the field.
    std::size_t before = desktop.spoken().size();
    int tree = -1;
    for (int i = 0; i < 8 && tree < 0; ++i) {
        desktop.keys(window, "Tab");
        tree = desktop.waitSpoken(before, [](const std::string& t) { return t.find("tree table") != std::string::npos; },
                                  std::chrono::seconds(5));
    }
    ASSERT_GE(tree, 0) << "the process tree did not take the focus\n" << testsupport::joinedSpoken(desktop.spoken(), before);
    desktop.waitForQuiet();
    before = desktop.spoken().size();
    desktop.keys(window, "Down");
    ASSERT_GE(desktop.waitSpoken(before, [](const std::string& t) { return t.find(", level ") != std::string::npos; },
                                 std::chrono::seconds(15)),
              0)
        << "no row was read\n" << testsupport::joinedSpoken(desktop.spoken(), before);
    desktop.waitForQuiet();
    before = desktop.spoken().size();
    desktop.keys(window, "o n d i x q u o k k a");
    const int row = desktop.waitSpoken(before, [](const std::string& t) { return startsWith(t, "ondixquokka"); },
                                       std::chrono::seconds(20));
    desktop.waitForQuiet();
    const auto said = desktop.spoken();
    ASSERT_GE(row, 0) << "the row found was not read\n" << testsupport::joinedSpoken(said, before);
    // It is told once, as the row it is, while the letters typed after it keep it.
    int times = 0;
    for (std::size_t i = before; i < said.size(); ++i) times += startsWith(said[i].text, "ondixquokka");
    EXPECT_EQ(times, 1) << testsupport::joinedSpoken(said, before);
    std::printf("%s", testsupport::joinedSpoken(said, before).c_str());
}

}  // namespace
