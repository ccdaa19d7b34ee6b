// Qt counts text offsets in UTF-16 code units; the back end reads Qt's texts in characters all the
// same: a character outside the Basic Multilingual Plane is one character, and the offsets after it
// name the characters they name in GTK.
#include <gtest/gtest.h>

#include "atspi_fixture.h"
#include "reader_desktop.h"

namespace {

using namespace atspitest;

class AtspiQtTextTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AtspiQtTextTest, OffsetsCountCharactersPastAnEmoji) {
    testsupport::ReaderDesktop desktop;
    const std::string program = std::string(std::getenv("ONDIX_SOURCE_DIR")) + "/tests/platform/automation/qt_test_app.py";
    auto& app = desktop.start({"/usr/bin/python3", program, GetParam()}, true);
    ASSERT_FALSE(app.waitForLine("ready", std::chrono::seconds(90)).empty());
    app.send("settext a\xF0\x9F\x98\x80" "bc de");
    ASSERT_FALSE(app.waitForLine("done settext").empty());
    auto automation = makeAtspiAutomation(3000);
    const ElementPtr entry = waitForControl(*automation, L"Ondix Qt Test", L"Entry");
    ASSERT_NE(entry, nullptr);
    auto text = entry->getCurrentPatternAs<TextPattern>();
    ASSERT_TRUE(text.ok() && text.value());
    auto document = text.value()->documentRange();
    ASSERT_TRUE(document.ok() && document.value());
    EXPECT_EQ(document.value()->getText().valueOr(L"?"), L"a\U0001F600bc de");

    // The third character is "b": one step from the start of the text moves over the emoji whole.
    struct Case {
        int moves;
        const wchar_t* character;
    };
    for (const Case& c : {Case{0, L"a"}, Case{1, L"\U0001F600"}, Case{2, L"b"}, Case{3, L"c"}}) {
        auto range = document.value()->clone();
        ASSERT_TRUE(range.ok());
        range.value()->moveEndpointByRange(TextEndpoint::End, range.value(), TextEndpoint::Start);
        EXPECT_EQ(range.value()->move(TextUnit::Character, c.moves).valueOr(-1), c.moves);
        ASSERT_TRUE(range.value()->expandToEnclosingUnit(TextUnit::Character).ok());
        EXPECT_EQ(range.value()->getText().valueOr(L"?"), c.character) << c.moves;
    }
    // Words and lines past the emoji: Qt answers them by the older call (GetTextAtOffset), in its units.
    struct UnitCase {
        TextUnit unit;
        const wchar_t* text;
    };
    for (const UnitCase& c : {UnitCase{TextUnit::Word, L"de"}, UnitCase{TextUnit::Line, L"a\U0001F600bc de"}}) {
        auto range = document.value()->clone();
        ASSERT_TRUE(range.ok());
        range.value()->moveEndpointByRange(TextEndpoint::End, range.value(), TextEndpoint::Start);
        EXPECT_EQ(range.value()->move(TextUnit::Character, 5).valueOr(-1), 5);
        ASSERT_TRUE(range.value()->expandToEnclosingUnit(c.unit).ok()) << int(c.unit);
        EXPECT_EQ(range.value()->getText().valueOr(L"?"), c.text) << int(c.unit);
        auto rects = range.value()->getBoundingRectangles();
        ASSERT_TRUE(rects.ok()) << int(c.unit);
        EXPECT_FALSE(rects.value().empty()) << int(c.unit);
    }
    // The caret at the end of the text stands after the last character.
    app.send("focus entry");
    auto selection = text.value()->getSelection();
    ASSERT_TRUE(selection.ok() && !selection.value().empty());
    EXPECT_EQ(selection.value().front()->compareEndpoints(TextEndpoint::Start, document.value(), TextEndpoint::End)
                  .valueOr(-99),
              0);
}

INSTANTIATE_TEST_SUITE_P(QtVersions, AtspiQtTextTest, ::testing::Values("5", "6"));

}  // namespace
