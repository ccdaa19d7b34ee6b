// The real Ondix reads a long list of our GTK3 test program, far beyond what a walk through the
// siblings counts: End and Home, again and again, each read once with the row's position in the list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

// GTK lays out all 20,000 rows after End and Home: on a loaded machine it answers nothing for a
// second or more, and the reading waits for it.
constexpr int kRows = 20000;

TEST(LongListReading, EndAndHomeAreReadWithTheirPosition) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string main =
        desktop.openWithReader({std::getenv("ONDIX_GTK_TEST_APP")}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    ASSERT_FALSE(main.empty()) << why;
    auto& app = desktop.lastStarted();
    const std::size_t before = desktop.spoken().size();
    app.send("longlist " + std::to_string(kRows));
    ASSERT_FALSE(app.waitForLine("done longlist", std::chrono::seconds(120)).empty());
    const std::string window = desktop.waitForWindow("^Ondix GTK Long List$", std::chrono::seconds(60));
    ASSERT_FALSE(window.empty());
    // The window opens with its first row focused. On a loaded machine the list may still be busy
    // when it takes the focus: Down and Home bring the focus back to the first row, so that the steps
    // start from a known place whether or not the opening was read. Down is waited for first: pressed
    // together, both moves may be over before the first is read, and the focus is where it was.
    const auto readRow = [](const char* row) {
        return [row](const std::string& t) { return t.find(row) != std::string::npos; };
    };
    desktop.waitSpoken(before, readRow("Row 1,"), std::chrono::seconds(30));
    desktop.waitForQuiet();
    const std::size_t settled = desktop.spoken().size();
    desktop.keys(window, "Down");
    desktop.waitSpoken(settled, readRow("Row 2,"), std::chrono::seconds(30));
    desktop.waitForQuiet();
    const std::size_t second = desktop.spoken().size();
    desktop.keys(window, "Home");
    ASSERT_GE(desktop.waitSpoken(second, readRow("Row 1,"), std::chrono::seconds(60)), 0)
        << testsupport::joinedSpoken(desktop.spoken(), before);
    desktop.waitForQuiet();

    std::vector<ReadingStep> steps;
    for (int round = 0; round < 3; ++round) {
        const std::string last = std::to_string(kRows);
        steps.push_back({"End", {"Row " + last + ", list item, selected, " + last + " / " + last}});
        steps.push_back({"Home", {"Row 1, list item, selected, 1 / " + last}});
    }
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(20)), "")
        << testsupport::joinedSpoken(desktop.spoken());
}

// Opens our GTK test program with Ondix reading, then its big tree window by `command` ("bigtree
// <rows> [<columns>]"), and waits until its first row was read and Ondix is quiet.
void openBigTree(testsupport::ReaderDesktop& desktop, const std::string& command, std::string& window) {
    std::string why;
    const std::string main =
        desktop.openWithReader({std::getenv("ONDIX_GTK_TEST_APP")}, true, "^Ondix GTK Test$", "shift+Tab Tab", why);
    ASSERT_FALSE(main.empty()) << why;
    auto& app = desktop.lastStarted();
    const std::size_t before = desktop.spoken().size();
    app.send(command);
    ASSERT_FALSE(app.waitForLine("done bigtree", std::chrono::seconds(120)).empty());
    window = desktop.waitForWindow("^Ondix GTK Big Tree$", std::chrono::seconds(60));
    ASSERT_FALSE(window.empty());
    desktop.waitSpoken(before, [](const std::string& t) { return t.find("Group 1") != std::string::npos; },
                       testsupport::scaledBound(std::chrono::seconds(30)));
    desktop.waitForQuiet();
}

}  // namespace

// A tree whose first row holds thousands of expanded child rows, ahead of the other top-level rows:
// the position of a top-level row is read without going through those rows one by one. The time
// from the key to the reading is printed as a bench line.
TEST(LongListReading, TopLevelRowsOfABigTreeAreReadWithTheirPosition) {
    constexpr int kChildRows = 3000;
    testsupport::ReaderDesktop desktop;
    std::string window;
    openBigTree(desktop, "bigtree " + std::to_string(kChildRows), window);
    if (HasFatalFailure()) return;

    // Each key's reading, timed from the key to the words. GTK lays out the whole tree after each
    // key: on a loaded machine it may answer too late for the position or the level, which the
    // reading then leaves out rather than wait beyond its bound. Each reading is the row, with its
    // right position or without, and with level 0 or without; End and Home go on in turn until each
    // row was read with its position (a few times at most). A level left out is no level the user
    // heard: the next one read is said first, as a level changed, and only then.
    struct Step {
        std::string key, row, position;
    };
    const Step end{"End", "Group 3, tree item", "3 / 3"};
    const Step home{"Home", "Group 1, tree item, expanded", "1 / 3"};
    constexpr int kMostRounds = 6;
    const auto cut = [](std::string& text, const std::string& piece, bool first) {
        if (text.size() < piece.size()) return false;
        const std::size_t at = first ? 0 : text.size() - piece.size();
        if (text.compare(at, piece.size(), piece) != 0) return false;
        text.erase(at, piece.size());
        return true;
    };
    std::map<std::string, int> withPosition;
    double totalMs = 0;
    int keys = 0;
    // Whether the reading before the key told the level (the window's first row, before the steps).
    bool levelHeard = desktop.spoken().empty() || desktop.spoken().back().text.find("level ") != std::string::npos;
    for (int round = 0; round < kMostRounds && (round < 2 || !withPosition["End"] || !withPosition["Home"]); ++round) {
        for (const Step* step : {&end, &home}) {
            const std::size_t from = desktop.spoken().size();
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const std::int64_t keyUs = std::int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
            desktop.keys(window, step->key);
            // Stretched in the sanitized builds, where the tree's program lays out its rows several times slower.
            const int at = desktop.waitSpoken(from, [](const std::string&) { return true; },
                                              testsupport::scaledBound(std::chrono::seconds(20)));
            ASSERT_GE(at, 0) << step->key << ": nothing spoken";
            const auto spoken = desktop.spoken();
            // The window is read with the first row read once it is found: on a loaded machine that may
            // be a later row than the one the window opened with.
            const std::string said = spoken[std::size_t(at)].text;
            std::string text = said;
            cut(text, "Ondix GTK Big Tree, frame, ", true);
            const bool levelFirst = cut(text, "level 0, ", true);
            EXPECT_TRUE(!levelFirst || !levelHeard) << step->key << ": level said first, unchanged: " << said;
            const bool level = levelFirst || cut(text, ", level 0", false);
            const bool position = cut(text, ", " + step->position, false);
            EXPECT_EQ(text, step->row) << step->key << ": " << said;
            levelHeard = level;
            if (position) ++withPosition[step->key];
            totalMs += double(spoken[std::size_t(at)].timeUs - keyUs) / 1000.0;
            ++keys;
            desktop.waitForQuiet();
            EXPECT_EQ(desktop.spoken().size(), std::size_t(at) + 1) << testsupport::joinedSpoken(desktop.spoken(), from);
        }
    }
    EXPECT_GE(withPosition["End"], 1) << "the last row was never read with its position";
    EXPECT_GE(withPosition["Home"], 1) << "the first row was never read with its position";
    std::printf("bench big_tree_top_level_row rows=%d key_to_reading_mean_ms=%.0f\n", kChildRows,
                totalMs / double(keys));
}

// A tree of three columns: each row is one row of its level however many cells it has, read with
// its place among the rows of its level.
TEST(LongListReading, RowsOfATreeOfColumnsAreCountedOnce) {
    testsupport::ReaderDesktop desktop;
    std::string window;
    openBigTree(desktop, "bigtree 2 3", window);
    if (HasFatalFailure()) return;
    const std::vector<ReadingStep> steps = {
        {"End", {"Group 3, tree item, 3 / 3, level 0"}},
        {"Up", {"Group 2, tree item, 2 / 3, level 0"}},
        {"Up", {"level 1, Item 2, tree item, 2 / 2"}},
        {"Up", {"Item 1, tree item, 1 / 2, level 1"}},
        {"Home", {"level 0, Group 1, tree item, expanded, 1 / 3"}},
    };
    const std::size_t from = desktop.spoken().size();
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(20)), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}
