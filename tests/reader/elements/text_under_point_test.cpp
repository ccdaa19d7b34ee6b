// GetTextUnderPoint over the dialog and the browser: the text each flag triple collects, found,
// stop, clip and count; and CountItemsInRect.
#include "element_test_env.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

struct Collected {
    std::wstring out;
    bool found = false;
    int count = 0;
};

struct Triple {
    bool rectangleMode, includeFocusable, descendAfterFound;
};

class TextUnderPointTest : public ElementTest {
protected:
    Collected Collect(OndixElement& reader, const std::wstring& firstKey, Point point, Triple t,
                      const Rect* clip = nullptr, bool* stop = nullptr) {
        Collected c;
        reader.GetTextUnderPoint(point, walker(), cache(), Element(firstKey), &c.out, &c.found, t.rectangleMode,
                                 t.includeFocusable, t.descendAfterFound, stop, clip, &c.count);
        return c;
    }
};

}  // namespace

TEST_F(TextUnderPointTest, BrowserPageLinesAndPassThrough) {
    fixtures::addBrowser(*fake);
    OndixElementRef pane = Make(L"browser.content");
    const Point firstLine{870, 568};
    const Point overLink{860 + 10 * 8, 584};
    struct Case {
        const char* what;
        Point point;
        Triple triple;
        std::wstring out;
        bool found;
    } cases[] = {
        {"the line under the point", firstLine, {false, true, false}, L"Welcome to the example page.\n", true},
        {"the line holding the link", overLink, {false, true, false}, L"Read the terms of use before you start.\n",
         true},
        // Without focusable elements the document is passed through and the focusable link too.
        {"nothing but focusable elements", overLink, {false, false, false}, L"", false},
        {"beside every element", Point{5, 5}, {false, true, true}, L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Collected got = Collect(*pane, L"browser.page", c.point, c.triple);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.found, c.found);
    }
    // The grid's cells by name (no text pattern of their own): the cell under the point.
    Collected cell = Collect(*pane, L"browser.itemHeader", CentreOf(L"browser.applePrice"), {false, true, true});
    EXPECT_EQ(cell.out, L"1.20");
}

TEST_F(TextUnderPointTest, FocusableButtonIsPassedThroughToItsText) {
    FakeNode& window = fake->root().add(controltype::Window, L"w").rect(0, 0, 400, 400);
    FakeNode& button = window.add(controltype::Button, L"Button").key(L"b").rect(10, 10, 100, 30).focusable();
    button.add(controltype::Text, L"Inner label").rect(12, 12, 90, 20);
    window.add(controltype::Text, L"Overlapping").rect(10, 10, 100, 30);
    OndixElementRef reader = Make(window);
    Collected got = Collect(*reader, L"b", Point{20, 20}, {false, false, false});
    EXPECT_EQ(got.out, L"Inner label");  // the walk stopped at the first element that found a text
    EXPECT_TRUE(got.found);
    Collected all = Collect(*reader, L"b", Point{20, 20}, {false, true, false});
    EXPECT_EQ(all.out, L"Button Overlapping");
}

TEST_F(TextUnderPointTest, ClipStopAndCountInBothModes) {
    fixtures::addDialog(*fake);
    fake->node(L"dialog.dontAsk").controlElement(false);
    OndixElementRef reader = Make(L"dialog");
    const Rect dialog = Rect::fromSize(400, 300, 480, 200);
    const Point onSave = CentreOf(L"dialog.save");

    // Rectangle mode with a clip: the name under the point; elements meeting the clip that are no
    // control elements are counted.
    Collected rect = Collect(*reader, L"dialog.message", onSave, {true, false, false}, &dialog);
    EXPECT_EQ(rect.out, L"Save");
    EXPECT_FALSE(rect.found);  // rectangle mode never sets found
    EXPECT_EQ(rect.count, 1);

    // With focusable elements: names of non-control elements that meet the clip are collected.
    Collected names = Collect(*reader, L"dialog.message", onSave, {true, true, false}, &dialog);
    EXPECT_EQ(names.out, L"Do not ask again Save");

    // Without a clip and without focusable elements: every element is counted and passed through.
    Collected counted = Collect(*reader, L"dialog.message", onSave, {true, false, false});
    EXPECT_EQ(counted.out, L"");
    EXPECT_EQ(counted.count, 10);

    // A rectangle that cannot be read counts as outside the clip: counted, not handled.
    fake->failCalls(L"dialog.details", "currentProperty", property::BoundingRectangle);
    Collected unreadable = Collect(*reader, L"dialog.details", onSave, {true, false, false}, &dialog);
    EXPECT_EQ(unreadable.count, 1);
    fake->clearFailures();

    // Point mode: an element outside the clip is skipped.
    const Rect small = Rect::fromSize(400, 300, 100, 40);
    Collected clipped = Collect(*reader, L"dialog.message", CentreOf(L"dialog.message"), {false, true, false}, &small);
    EXPECT_EQ(clipped.out, L"");
    Collected inside = Collect(*reader, L"dialog.message", CentreOf(L"dialog.message"), {false, true, false}, &dialog);
    EXPECT_EQ(inside.out, L"Save the changes to the document before closing?");

    // A stop flag that is set ends the walk after the first element.
    bool stop = true;
    Collected stopped = Collect(*reader, L"dialog.message", onSave, {true, true, false}, &dialog, &stop);
    EXPECT_EQ(stopped.out, L"");
}

TEST_F(TextUnderPointTest, DataItemsCountCellsMeetingTheClip) {
    fixtures::addBrowser(*fake);
    OndixElementRef cell = Make(L"browser.apple");
    const Rect grid = Rect::fromSize(860, 610, 300, 60);
    Collected got = Collect(*cell, L"browser.itemHeader", Point{5, 5}, {false, true, false}, &grid);
    EXPECT_EQ(got.out, L"");
    EXPECT_EQ(got.count, 4);  // two headers, two cells
}

TEST_F(TextUnderPointTest, CountItemsInRectCountsNamesOrValues) {
    fixtures::addDialog(*fake);
    fake->node(L"dialog.message").name(L"");
    OndixElementRef reader = Make(L"dialog");
    int count = 0;
    reader->CountItemsInRect(Rect::fromSize(400, 300, 480, 100), walker(), cache(), Element(L"dialog.message"),
                             &count);
    // In the upper half: the check box, the group with its two radio buttons (the nameless message
    // does not count).
    EXPECT_EQ(count, 4);
}
