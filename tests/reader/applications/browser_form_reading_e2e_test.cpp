// The real Ondix reads a local web form in firefox-esr (fresh profile, nothing beyond loopback):
// heading, link, entry named by its label, check box, select with its value, button. Holding the
// program key changes nothing that is read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "reader_desktop.h"
#include "test_support.h"

namespace {

using testsupport::ReadingStep;

TEST(BrowserFormReading, TheFormIsReadFieldByFieldWithValuesAndLabels) {
    testsupport::ReaderDesktop desktop;
    std::string why;
    const std::string window = desktop.openPageAtTop("form.html", "^Ondix Form", why);
    ASSERT_FALSE(window.empty()) << why;

    const std::vector<ReadingStep> steps = {
        // The page was read as the focus just before: its first link is read without it.
        {"Tab", {"Read the rules, link"}},
        // An empty field reads its label alone, or with its caret's blank, as the browser tells it.
        {"Tab", {"Family name, entry||Family name :  , entry"}},
        {"Tab", {"Send news, check box, not checked"}},
        {"space", {"checked, Send news, check box"}},
        {"Tab", {"Branch : Central, combo box"}},
        {"Down", {"North"}},
        {"Tab", {"Apply, push button"}},
        {"keydown Insert sleep 1.5 keyup Insert", {}},
        {"shift+Tab", {"Branch : North, combo box"}},
    };
    EXPECT_EQ(desktop.runSteps(window, steps, {"", {}}, std::chrono::seconds(20)), "")
        << "all that was spoken:\n" << testsupport::joinedSpoken(desktop.spoken());
}

}  // namespace
