// The real Ondix reads where the user's place moves though no control tells the focus there:
// gnome-system-monitor's process tree filtered by its search field reads the row it lands on while the
// focus stays in the field, and LibreOffice Impress's template list reads the template it moves to.
// One program per test program (ONDIX_SEARCH_APP).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

bool installed(const std::string& program) {
    return !apptest::Shell("command -v " + program + " 2>/dev/null").empty();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A row's reading without the level the reader puts first when it changed within the tree ("level 0,
// ondixquokka, root, ...").
std::string withoutLevelFirst(const std::string& text) {
    if (!startsWith(text, "level ")) return text;
    const std::size_t comma = text.find(", ");
    return comma == std::string::npos ? text : text.substr(comma + 2);
}

// Presses Tab (at most `tries` times) until the reading of a Tab, after the first `from`, holds one
// of `heard`; its index, or -1. Each Tab's reading is waited for before the next Tab, and it counts
// only while it is the last: a reading that came late, after a later Tab had moved the focus on, is
// no longer where the focus is. With `programGains` (the desktop listens to the focus), each Tab first
// waits for the program to tell a focus gain: a loaded machine has seen gnome-system-monitor take Tabs
// up to half a minute apart, and Ondix can only read a move once the program made it.
int tabUntilHeard(testsupport::ReaderDesktop& desktop, const std::string& window, std::size_t from,
                  const std::vector<std::string>& heard, int tries, bool programGains = false) {
    const auto holdsOne = [&](const std::string& t) {
        for (const std::string& words : heard)
            if (t.find(words) != std::string::npos) return true;
        return false;
    };
    for (int i = 0; i < tries; ++i) {
        const std::int64_t pressed = testsupport::nowUs();
        const std::size_t before = desktop.spoken().size();
        desktop.keys(window, "Tab");
        if (programGains)
            testsupport::waitFor([&] { return !desktop.focusGainsSince(pressed).empty(); }, std::chrono::seconds(30));
        if (desktop.waitSpoken(before, [](const std::string&) { return true; },
                               testsupport::scaledBound(std::chrono::seconds(8))) < 0)
            continue;
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        if (said.size() > from && holdsOne(said.back().text)) return static_cast<int>(said.size() - 1);
    }
    return -1;
}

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
    // left while the focus stays in the field. The tree taking the focus is read as the tree or, when
    // GTK has told its cursor row focused by the time the gain is read (a loaded machine), as that row.
    desktop.listenToFocus();
    std::size_t before = desktop.spoken().size();
    const std::int64_t tabsFrom = testsupport::nowUs();
    // At most a whole round of the window's focus chain (a loaded machine may leave the warm-up's Tab
    // anywhere in it).
    ASSERT_GE(tabUntilHeard(desktop, window, before, {"tree table", "tree item"}, 12, true), 0)
        << "the process tree did not take the focus\n" << testsupport::joinedSpoken(desktop.spoken(), before)
        << desktop.whyNothingWasRead(window, tabsFrom);
    desktop.waitForQuiet();
    before = desktop.spoken().size();
    const std::int64_t downFrom = testsupport::nowUs();
    desktop.keys(window, "Down");
    ASSERT_GE(desktop.waitSpoken(before, [](const std::string& t) { return t.find("tree item") != std::string::npos; },
                                 std::chrono::seconds(15)),
              0)
        << "no row was read\n" << testsupport::joinedSpoken(desktop.spoken(), before)
        << desktop.whyNothingWasRead(window, downFrom);
    desktop.waitForQuiet();
    before = desktop.spoken().size();
    desktop.keys(window, "o n d i x q u o k k a");
    const int row = desktop.waitSpoken(
        before, [](const std::string& t) { return startsWith(withoutLevelFirst(t), "ondixquokka"); },
        std::chrono::seconds(20));
    desktop.waitForQuiet();
    const auto said = desktop.spoken();
    ASSERT_GE(row, 0) << "the row found was not read\n" << testsupport::joinedSpoken(said, before);
    // It is told once, as the row it is, while the letters typed after it keep it.
    int times = 0;
    for (std::size_t i = before; i < said.size(); ++i)
        times += startsWith(withoutLevelFirst(said[i].text), "ondixquokka");
    EXPECT_EQ(times, 1) << testsupport::joinedSpoken(said, before);
    std::printf("%s", testsupport::joinedSpoken(said, before).c_str());
}

// LibreOffice Impress's template chooser (shown as it starts with a new profile): its list of
// templates tells its current item by its own word only (the items show neither the focus nor that
// they may take it, and the list's own state leaves the focus out as the arrows move): the list
// taking the focus reads that item, and each arrow the item it moves to.
TEST(SearchReading, TheTemplateListReadsItsCurrentItem) {
    const std::string app = std::getenv("ONDIX_SEARCH_APP") ? std::getenv("ONDIX_SEARCH_APP") : "";
    if (app != "impress") GTEST_SKIP() << "another case of this program";
    if (!installed("simpress") && apptest::Shell("ls /usr/lib/libreoffice/program/simpress 2>/dev/null").empty())
        GTEST_SKIP() << "libreoffice-impress is not installed (scripts/install-deps.sh installs it)";
    testsupport::TempDir profile("ondix-impress");
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = desktop.openWithReader(
        {"soffice", "--impress", "--norestore", "--nologo", "--nolockcheck",
         "-env:UserInstallation=file://" + profile.path()},
        false, "^Select a Template$", "shift+Tab Tab", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    // Tab from the search field over the dialog's buttons to the list, which reads its first template.
    const std::size_t before = desktop.spoken().size();
    const int list = tabUntilHeard(desktop, window, before, {"list item"}, 6);
    ASSERT_GE(list, 0) << "the template list was not read\n" << testsupport::joinedSpoken(desktop.spoken(), before);
    EXPECT_EQ(desktop.spoken()[list].text, "Beehive, list item, selected, 1 / 16");
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    // The list shows four templates a line.
    const std::vector<testsupport::ReadingStep> steps = {
        {"Down", {"DebianTalk, list item, selected, 5 / 16"}},
        {"Right", {"DNA, list item, selected, 6 / 16"}},
        {"Up", {"Blue Curve, list item, selected, 2 / 16"}},
        {"Left", {"Beehive, list item, selected, 1 / 16"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

}  // namespace
