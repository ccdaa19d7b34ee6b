// The real Ondix reads the cells of a spreadsheet (libreoffice-calc) as the user moves between them:
// the sheet keeps the focus and tells its current cell, which is read with its address and content,
// on arrow keys and Ctrl+Home as on leaving a cell's editing with Return, Tab and Escape.
#include <gtest/gtest.h>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

TEST(SpreadsheetReading, CellMovesReadTheCell) {
    if (apptest::Shell("command -v localc 2>/dev/null").empty())
        GTEST_SKIP() << "localc is not installed (scripts/install-deps.sh installs it)";
    testsupport::TempDir profile("ondix-calc");
    testsupport::ReaderDesktop desktop;
    std::string why;
    // The warm-up moves between two cells until a reading is heard.
    const std::string window = desktop.openWithReader(
        {"localc", "--norestore", "--nologo", "--nolockcheck", "-env:UserInstallation=file://" + profile.path()},
        false, "LibreOffice Calc$", "Down Up", why);
    ASSERT_FALSE(window.empty()) << why;
    // Two cells filled (A1, B1), the editing of each ended by the key after it, then the first cell.
    // Each part's reading is waited for and is over before the next part and the steps: a slow build
    // tells the sheet's return from the editing late (the quiet is stretched for it).
    const auto setUp = [&](const std::string& keys, const std::string& heard) {
        const std::size_t before = desktop.spoken().size();
        desktop.keys(window, keys);
        EXPECT_GE(desktop.waitSpoken(before, [&](const std::string& t) { return t.find(heard) != std::string::npos; },
                                     testsupport::scaledBound(std::chrono::seconds(20))), 0)
            << keys << ": " << testsupport::joinedSpoken(desktop.spoken(), before);
        desktop.waitForQuiet(testsupport::scaledBound(std::chrono::milliseconds(700)));
    };
    setUp("ctrl+Home shift+a p p l e s Tab", "B1, table cell");
    setUp("shift+p e a r s Return", "A2, table cell");
    setUp("ctrl+Home", "A1 : Apples, table cell");
    const std::size_t from = desktop.spoken().size();
    const std::string sheet = "Sheet Sheet1, table, ";
    const std::string editing = "Untitled 1 - LibreOffice Spreadsheets, document spreadsheet, ";
    const std::vector<ReadingStep> steps = {
        {"Right", {"B1 : Pears, table cell"}},
        {"Down", {"B2, table cell"}},
        {"Left", {"A2, table cell"}},
        {"Up", {"A1 : Apples, table cell"}},
        {"Return", {"A2, table cell"}},
        {"Tab", {"B2, table cell"}},
        {"ctrl+Home", {"A1 : Apples, table cell"}},
        // Editing a cell is read; leaving it reads the sheet and the cell the key leads to.
        {"F2", {editing + "Cell A1, panel, Apples , paragraph"}},
        {"Escape", {sheet + "A1 : Apples, table cell"}},
        {"Right", {"B1 : Pears, table cell"}},
        {"F2", {editing + "Cell B1, panel, Pears , paragraph"}},
        {"Return", {sheet + "B2, table cell"}},
        {"Up", {"B1 : Pears, table cell"}},
        {"F2", {editing + "Cell B1, panel, Pears , paragraph"}},
        {"Tab", {sheet + "C1, table cell"}},
    };
    const std::string differences = desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15));
    EXPECT_EQ(differences, "") << testsupport::joinedSpoken(desktop.spoken(), from);
}

}  // namespace
