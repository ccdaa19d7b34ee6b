// The ready-made applications hold together: hit testing, windows, legacy objects, patterns.
#include <gtest/gtest.h>

#include "platform/fake/fixtures_automation.h"

using namespace platform;

namespace {

// GoogleTest makes a new object of this class for each test, so focus, caret or state changed in
// one test does not reach the next.
class FixturesTest : public ::testing::Test {
protected:
    // All six applications share one desktop. The points used below therefore depend on how their
    // rectangles lie over each other, and moving one application can change what another test
    // hits.
    void SetUp() override {
        fixtures::addDialog(fake);
        fixtures::addEditor(fake);
        fixtures::addList(fake);
        fixtures::addTree(fake);
        fixtures::addMenu(fake);
        fixtures::addBrowser(fake);
    }

    // Takes the value of each result without checking it, so use it only for points where an
    // element is expected. The desktop itself answers where nothing else lies.
    std::wstring nameAt(int x, int y) { return fake.elementFromPoint({x, y}).value()->currentName().value(); }
    // The key names the node within the fixtures, such as "dialog.save", and is not the name the
    // element reports, which is "Save".
    ElementPtr el(const wchar_t* key) { return fake.elementFor(fake.node(key)); }

    FakeAutomation fake;
};

}  // namespace

TEST_F(FixturesTest, HitTestingFindsTheInnermostElementInFront) {
    EXPECT_EQ(nameAt(560, 470), L"Save");
    EXPECT_EQ(nameAt(430, 565), L"Open");          // the open menu lies over its window
    EXPECT_EQ(nameAt(940, 580), L"terms of use");  // a link inside the document
    EXPECT_EQ(nameAt(870, 565), L"Example page");
    EXPECT_EQ(nameAt(5, 790), L"Desktop");         // nothing there but the desktop
    EXPECT_EQ(fake.legacyObjectFromPoint({560, 470}).value()->name().value(), L"Save");
}

TEST_F(FixturesTest, WindowsAndTheirLegacyObjects) {
    EXPECT_EQ(fake.elementFromHandle(fixtures::kEditorTextWindow).value()->currentName().value(), L"Text editor");
    // An unknown window is an error result, not a success with a null element.
    EXPECT_EQ(fake.elementFromHandle(0x9999).error(), CallError::InvalidArgument);

    // The caret of a window follows the focused text below it, one pixel wide and a line high.
    auto caret = fake.legacyObjectFromWindow(fixtures::kEditorWindow, kObjectIdCaret).value();
    // No text below the window has the focus yet, so the caret exists but its rectangle is empty.
    EXPECT_EQ(caret->location().value(), (RectD{}));
    FakeNode& text = fake.node(L"editor.text");
    fake.setFocus(&text, false);
    text.setCaret(19 + 3);  // line 1 ("Second line") starts at 19
    EXPECT_EQ(caret->location().value(), (RectD{100 + 3 * 8, 140 + 16, 1, 16}));
    // A rectangle set on the window's node takes precedence over the one worked out from the text.
    // The caret object fetched earlier shows it, so its location is found anew at each call.
    fake.node(L"editor").legacyCaret(RectD{1, 2, 3, 4});
    EXPECT_EQ(caret->location().value(), (RectD{1, 2, 3, 4}));

    auto client = fake.legacyObjectFromEvent(fixtures::kEditorTextWindow, kObjectIdClient, kChildIdSelf).value();
    EXPECT_EQ(client->childId(), kChildIdSelf);
    EXPECT_EQ(client->location().value(), (RectD{100, 140, 600, 320}));

    auto dialog = el(L"dialog");
    EXPECT_TRUE(dialog->getCurrent<bool>(property::WindowIsModal).value());
    EXPECT_EQ(dialog->getCurrent<std::int32_t>(property::LegacyIAccessibleRole).value(), kLegacyRoleDialog);
}

TEST_F(FixturesTest, PatternsOfTheControls) {
    EXPECT_EQ(el(L"dialog.dontAsk")->getCurrentPatternAs<TogglePattern>().value()->currentToggleState().value(),
              ToggleState::Off);
    EXPECT_TRUE(el(L"dialog.plain")->getCurrentPatternAs<SelectionItemPattern>().value()->currentIsSelected().value());
    EXPECT_FALSE(el(L"dialog.help")->currentIsEnabled().value());

    auto selection = el(L"list")->getCurrentPatternAs<SelectionPattern>().value()->currentSelection().value();
    ASSERT_EQ(selection.size(), 1u);
    EXPECT_EQ(selection[0]->currentName().value(), L"report.txt");
    auto container = el(L"list.notes")->getCurrentPatternAs<SelectionItemPattern>().value()->currentSelectionContainer();
    // Elements are compared through the back end, because two fetched separately need not be the
    // same object.
    EXPECT_TRUE(fake.compareElements(container.value(), el(L"list")).value());

    // The whole state is compared, not one bit of it, so any further flag on this item would break
    // the check.
    EXPECT_EQ(el(L"tree.documents")->getCurrent<std::int32_t>(property::LegacyIAccessibleState).value(),
              static_cast<std::int32_t>(legacystate::Expanded));
    EXPECT_EQ(el(L"menu.wrap")->getCurrentPatternAs<LegacyAccessiblePattern>().value()->currentState().value(),
              legacystate::Checked);
    // The item offers this pattern although it has nothing to open, so having the pattern does not
    // mean that it can expand. The state has to be read.
    EXPECT_EQ(el(L"menu.wrap")->getCurrentPatternAs<ExpandCollapsePattern>().value()->currentExpandCollapseState().value(),
              ExpandCollapseState::LeafNode);

    auto headers = el(L"browser.applePrice")->getCurrentPatternAs<TableItemPattern>().value();
    ASSERT_EQ(headers->currentColumnHeaderItems().value().size(), 1u);
    EXPECT_EQ(headers->currentColumnHeaderItems().value()[0]->currentName().value(), L"Price");
    // No row headers is a success with an empty list, not an error.
    EXPECT_TRUE(headers->currentRowHeaderItems().value().empty());
    // A pattern the element lacks also comes back as a success, holding null. Callers must test
    // the pointer as well as the result.
    EXPECT_EQ(el(L"dialog.save")->getCurrentPattern(pattern::TableItem).value(), nullptr);
}

TEST_F(FixturesTest, DocumentTextKnowsItsLinks) {
    auto page = el(L"browser.page")->getCurrentPatternAs<TextPattern>().value();
    auto link = el(L"browser.link");
    EXPECT_EQ(page->rangeFromChild(link).value()->getText().value(), L"terms of use");
    // The button belongs to another application, so the document has no range for it and reports
    // InvalidArgument.
    EXPECT_EQ(page->rangeFromChild(el(L"dialog.save")).error(), CallError::InvalidArgument);

    auto overLink = page->rangeFromPoint({940, 580}).value();
    // Expanded to one character, the range lies within the link, so its enclosing element is the
    // link and not the page.
    overLink->expandToEnclosingUnit(TextUnit::Character);
    EXPECT_TRUE(fake.compareElements(overLink->getEnclosingElement().value(), link).value());
    auto overText = page->rangeFromPoint({870, 565}).value();
    overText->expandToEnclosingUnit(TextUnit::Line);
    // The line break counts as part of its line, so the expected text ends with it.
    EXPECT_EQ(overText->getText().value(), L"Welcome to the example page.\n");
    EXPECT_TRUE(fake.compareElements(overText->getEnclosingElement().value(), el(L"browser.page")).value());
}
