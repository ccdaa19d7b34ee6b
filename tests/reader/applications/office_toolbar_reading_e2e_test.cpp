// The real Ondix reads the buttons of an office suite's toolbars (libreoffice-impress): each by its
// name and role, without the number LibreOffice gives a toolbar button as its value (its checked
// state), which the button does not show.
#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

TEST(OfficeToolbarReading, ToolbarButtonsReadWithoutAValue) {
    if (apptest::Shell("command -v simpress 2>/dev/null").empty() &&
        apptest::Shell("ls /usr/lib/libreoffice/program/simpress 2>/dev/null").empty())
        GTEST_SKIP() << "libreoffice-impress is not installed (scripts/install-deps.sh installs it)";
    testsupport::TempDir profile("ondix-impress");
    testsupport::ReaderDesktop desktop;
    std::string why;
    // Impress opens its template chooser first: Escape closes it, F6 moves on until a reading is
    // heard; Escape then brings the focus back to the document, where the steps start.
    const std::string window = desktop.openWithReader(
        {"soffice", "--impress", "--norestore", "--nologo", "--nolockcheck",
         "-env:UserInstallation=file://" + profile.path()},
        false, "LibreOffice Impress$", "Escape F6", why);
    ASSERT_FALSE(window.empty()) << why;
    desktop.waitForQuiet();
    desktop.keys(window, "Escape");
    desktop.waitForQuiet();
    const std::size_t from = desktop.spoken().size();
    // F6 moves from the document to the menu bar, then to the Standard toolbar's first button; Tab to
    // its next ones.
    const std::vector<ReadingStep> steps = {
        {"F6", {"File, menu item, collapsed, Alt+F"}},
        {"F6", {"New, push button"}},
        {"Tab", {"Open, push button"}},
        {"shift+Tab", {"New, push button"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

}  // namespace
