// The real Ondix follows the focus as programs tell it in their own ways, read with our GTK 3 program
// of such objects (data/gtk3_focus_events_window.py), one table of steps (the key typed, then exactly
// what must be spoken):
//  - an unnamed panel that takes the focus itself is a move, also when a closed dialog gives the focus
//    back to it (read with its window, which changed);
//  - a menu that tells no focus: the control that had the focus is read again as the menu closes;
//  - a hidden, insensitive tab that tells a gain as a toggle beside it is pressed takes no focus: the
//    toggle's new state is read;
//  - a radio menu item told checked by its event though its state set lacks it reads as chosen;
//  - an object whose gain only the legacy focus event tells is read;
//  - the panel read last, told focused again while the gain of another control is under way (a
//    browser's content process), neither cuts that gain short nor is read after it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

TEST(FocusEventsReading, GainsAreReadAsTheProgramTellsThem) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string program =
        std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/reader/applications/data/gtk3_focus_events_window.py";
    const std::string window =
        desktop.openOursAt({"/usr/bin/python3", program}, "^Ondix Focus Events Test$", "file", "File", why);
    ASSERT_FALSE(window.empty()) << why;
    const std::size_t from = desktop.spoken().size();
    // A nameless panel has only its role to tell: its window is told with it.
    const std::vector<ReadingStep> steps = {
        {"shift+Tab", {"Ondix Focus Events Test, frame, panel"}},
        {"ctrl+o", {"Open Sheet, dialog, Close, push button"}},
        {"Escape", {"Ondix Focus Events Test, frame, panel"}},
        {"ctrl+m", {"Context, popup menu"}},
        {"Escape", {"Ondix Focus Events Test, frame, panel"}},
        {"Tab", {"File, toggle button, not pressed"}},
        {"space", {"pressed, File, toggle button"}},
        {"F10", {"View, menu item, expanded"}},
        {"Down", {"Processes, radio menu item, selected"}},
        {"Escape Escape", {"File, toggle button, pressed"}},
        {"Tab", {"New Slide, push button"}},
        {"space", {"Slide 2, list item"}},
        {"ctrl+k", {"Ondix Focus Events Test, frame, panel"}},
        {"ctrl+j", {"Start, push button"}},
    };
    // Each key after a pause, as a user's: a menu shown right after a focus move is taken for part of it.
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(15), [&] { desktop.waitForQuiet(); }), "")
        << testsupport::joinedSpoken(desktop.spoken(), from);
}

}  // namespace
