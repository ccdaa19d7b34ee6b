// The real Ondix reads the menus of libreoffice-writer (its Paragraph dialog and its question whether to
// save a changed document too), xfce4-terminal and a Qt editor (featherpad): every key moves the focus,
// and exactly one reading follows, holding the name AT-SPI gives the object that took the focus. One
// application per test program (ONDIX_READ_APP).
#include <gtest/gtest.h>
#include <unistd.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

// Steps after a set-up: the set-up keys (opening a menu or a dialog) are typed, their reading waited
// for, then each step is checked. `setupReading`, when given, is what the set-up keys must give: that
// reading alone.
struct Phase {
    std::string setupKeys;
    std::vector<std::string> steps;
    std::string setupReading = {};
};

struct AppCase {
    std::vector<std::string> argv;
    std::string windowRegex;
    std::string warmUpKeys;  // keys that move the focus, until Ondix is heard
    std::vector<Phase> phases;
};

void readsEveryStep(const AppCase& app) {
    if (apptest::Shell("command -v " + app.argv[0] + " 2>/dev/null").empty())
        GTEST_SKIP() << app.argv[0] << " is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    desktop.listenToFocus();
    std::string why;
    const std::string window = desktop.openWithReader(app.argv, false, app.windowRegex, app.warmUpKeys, why);
    ASSERT_FALSE(window.empty()) << why;
    std::string differences;
    for (const Phase& phase : app.phases) {
        desktop.waitForQuiet();
        // The set-up keys move the focus too: their reading is over before the steps.
        const std::size_t before = desktop.spoken().size();
        // Into the active window: a dialog open from an earlier phase has the keyboard.
        desktop.typeKeys(phase.setupKeys);
        desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20));
        if (!phase.setupReading.empty()) {
            desktop.waitForQuiet();
            const auto said = desktop.spoken();
            if (said.size() != before + 1 || said[before].text != phase.setupReading)
                differences += phase.setupKeys + ": expected \"" + phase.setupReading + "\", spoken:\n" +
                               testsupport::joinedSpoken(said, before);
        }
        for (const std::string& key : phase.steps) {
            const auto step = desktop.checkFocusReading(window, key);
            if (!step.difference.empty()) differences += step.difference + "\n";
        }
    }
    EXPECT_EQ(differences, "") << testsupport::joinedSpoken(desktop.spoken());
}

TEST(DesktopAppsReading, EveryStepReadsTheFocusOnce) {
    const std::string app = std::getenv("ONDIX_READ_APP") ? std::getenv("ONDIX_READ_APP") : "";
    testsupport::TempDir profile("ondix-office");
    if (app == "libreoffice")
        // The Format menu, then its Paragraph dialog (the sixth item below the first), whose first control
        // is read as it opens: its tabs stand in two rows, the first showing a nameless tab for the
        // second's chosen one; each Tab is read, through the second row's tab, the "Before text" field
        // and the field after it. A changed document closed asks whether to save it: the question is
        // read with the focused button.
        readsEveryStep({{"lowriter", "--norestore", "--nologo", "--nolockcheck",
                         "-env:UserInstallation=file://" + profile.path()},
                        "LibreOffice Writer$", testsupport::kWriterWarmUpKeys,
                        {{"alt+o", {"Down", "Down", "Down", "Down", "Down", "Down", "Return", "Tab", "Tab", "Tab", "Tab"}},
                         {"keydown Escape keyup Escape sleep 2 type abc", {}},
                         {"ctrl+w",
                          {"Tab", "Tab"},
                          "Warning, alert, Save changes to document “Untitled 1” before closing?, Your changes "
                          "will be lost if you don’t save them., Save, push button, Alt+S"}}});
    else if (app == "terminal")
        readsEveryStep({{"xfce4-terminal", "--disable-server"}, "^Terminal", "F10",
                        {{"Escape F10", {"Down", "Down", "Down", "Down"}}}});
    else if (app == "featherpad")
        readsEveryStep({{"featherpad", "--standalone"}, "^Untitled", "ctrl+f Escape",
                        {{"keydown alt sleep 0.3 key f sleep 0.3 keyup alt", {"Down", "Down", "Down", "Down"}}}});
    else
        GTEST_SKIP() << "no application named";
}

// A control the focus comes back to after something not read held it is read again, as it was the
// first time: a find field opened again after its terminal (a nameless box, not read) had the focus;
// Writer's Format menu opened again after Escape, whose return to the document tells nothing new
// (its menus keep their focused state, at most its window's root pane is told focused).
struct RefocusCase {
    std::vector<std::string> argv;
    std::string windowRegex;
    std::string warmUpKeys;
    std::string openKeys, closeKeys;
};

void readsAgainWhenFocusedAgain(const RefocusCase& app) {
    if (apptest::Shell("command -v " + app.argv[0] + " 2>/dev/null").empty())
        GTEST_SKIP() << app.argv[0] << " is not installed (scripts/install-deps.sh installs it)";
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = desktop.openWithReader(app.argv, false, app.windowRegex, app.warmUpKeys, why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.keys(window, app.closeKeys);
    desktop.waitForQuiet();
    std::vector<std::string> readings[2];
    for (auto& heard : readings) {
        const std::size_t before = desktop.spoken().size();
        desktop.keys(window, app.openKeys);
        desktop.waitSpoken(before, [](const std::string&) { return true; }, std::chrono::seconds(20));
        desktop.waitForQuiet();
        const auto said = desktop.spoken();
        for (std::size_t i = before; i < said.size(); ++i) heard.push_back(said[i].text);
        desktop.typeKeys(app.closeKeys);
        desktop.waitForQuiet();
    }
    ASSERT_FALSE(readings[0].empty()) << app.openKeys << " read nothing the first time; all spoken:\n"
                                      << testsupport::joinedSpoken(desktop.spoken());
    EXPECT_EQ(readings[1], readings[0]) << testsupport::joinedSpoken(desktop.spoken());
}

TEST(DesktopAppsReading, ControlFocusedAgainIsReadAgain) {
    const std::string app = std::getenv("ONDIX_READ_APP") ? std::getenv("ONDIX_READ_APP") : "";
    testsupport::TempDir profile("ondix-office");
    if (app == "writer")
        readsAgainWhenFocusedAgain({{"lowriter", "--norestore", "--nologo", "--nolockcheck",
                                     "-env:UserInstallation=file://" + profile.path()},
                                    "LibreOffice Writer$", testsupport::kWriterWarmUpKeys, "alt+o", "Escape"});
    else if (app == "qterminal")
        // The terminal runs a plain shell, which leaves the window's title alone.
        readsAgainWhenFocusedAgain({{"qterminal", "-e", "sh"}, "Shell No|qterminal|^sh$", "ctrl+shift+f Escape",
                                    "ctrl+shift+f", "Escape"});
    else
        GTEST_SKIP() << "no application named";
}

}  // namespace
