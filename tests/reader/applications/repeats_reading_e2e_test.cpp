// The real Ondix reads what the user moves to once, in the words it shows: a tab list that takes the
// focus reads its shown tab and each tab chosen once, the first control of a tab's page is read
// without that tab again (Thunar's preferences, a GTK 3 notebook); a button, link or tab of a web
// browser's own page is read by its name, without its label's text again as a value (firefox-esr's
// settings). One application per test program (ONDIX_REPEATS_APP).
#include <gtest/gtest.h>

#include <cstdlib>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

std::string repeatsApp() {
    const char* app = std::getenv("ONDIX_REPEATS_APP");
    return app ? app : "";
}

// Presses `key` until a reading holding `heard` follows (at most `presses` times); false when none did.
bool moveUntilHeard(testsupport::ReaderDesktop& desktop, const std::string& window, const std::string& key,
                    const std::string& heard, int presses) {
    for (int i = 0; i < presses; ++i) {
        desktop.waitForQuiet();
        const std::size_t before = desktop.spoken().size();
        desktop.keys(window, key);
        desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(10));
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        for (std::size_t k = before; k < said.size(); ++k)
            if (said[k].text.find(heard) != std::string::npos) return true;
    }
    return false;
}

TEST(RepeatsReading, EachThingIsReadOnce) {
    const std::string app = repeatsApp();
    if (app == "thunar") {
        if (apptest::Shell("command -v thunar-settings 2>/dev/null").empty())
            GTEST_SKIP() << "thunar is not installed (scripts/install-deps.sh installs it)";
        testsupport::ReaderDesktop desktop;
        std::string why;
        const std::string window = desktop.openWithReader({"thunar-settings"}, false, "Preferences$", "Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // Back to the tabs from wherever the warm-up left the focus.
        ASSERT_TRUE(moveUntilHeard(desktop, window, "shift+Tab", "Display, page tab", 20))
            << testsupport::joinedSpoken(desktop.spoken());
        desktop.waitForQuiet();
        const std::size_t from = desktop.spoken().size();
        const std::vector<ReadingStep> steps = {
            {"Right", {"Side Pane, page tab, 2 / 5"}},
            {"Right", {"Behavior, page tab, 3 / 5"}},
            {"Left", {"Side Pane, page tab, 2 / 5"}},
            {"Tab", {"Shortcuts Pane, panel, 24px, combo box"}},
            {"shift+Tab", {"Side Pane, page tab, 2 / 5"}},
        };
        EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
            << testsupport::joinedSpoken(desktop.spoken(), from);
    } else if (app == "firefox") {
        testsupport::ReaderDesktop desktop;
        testsupport::TempDir profile("ondix-firefox");
        std::string why;
        const std::string window = desktop.openWithReader(
            testsupport::firefoxCommand(profile.path(), "about:preferences#sync"), false, "^Settings", "shift+Tab Tab", why);
        ASSERT_FALSE(window.empty()) << why;
        // The page's buttons and links hold their label in a child: the browser gives them that child
        // (an object replacement character) or their description as their text.
        ASSERT_TRUE(moveUntilHeard(desktop, window, "Tab", "Make default", 40))
            << testsupport::joinedSpoken(desktop.spoken());
        desktop.waitForQuiet();
        std::size_t from = desktop.spoken().size();
        const std::vector<ReadingStep> sidebar = {
            {"shift+Tab", {"Got it, push button"}},
            {"Tab", {"Make default, push button"}},
            {"Tab", {"Sign in, link, Opens in a new tab"}},
        };
        EXPECT_EQ(desktop.runSteps(window, sidebar, {"", {}}, std::chrono::seconds(20)), "")
            << testsupport::joinedSpoken(desktop.spoken(), from);
        ASSERT_TRUE(moveUntilHeard(desktop, window, "Tab", "Turn on backup", 20))
            << testsupport::joinedSpoken(desktop.spoken(), from);
        desktop.waitForQuiet();
        from = desktop.spoken().size();
        // A button named by its label and its description reads them once; the window's tab is
        // named by its title, which is no value of it.
        const std::vector<ReadingStep> steps = {
            {"Tab", {"Restore your data Use a Firefox backup from another device to restore your data., push button"}},
            {"Tab", {"Firefox View, toggle button, not pressed, View recent browsing across windows and devices"}},
            {"Tab", {"Settings, page tab, 1 / 1"}},
        };
        EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(20)), "")
            << testsupport::joinedSpoken(desktop.spoken(), from);
    } else {
        GTEST_SKIP() << "no application named";
    }
}

}  // namespace
