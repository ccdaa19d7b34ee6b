// The base element: the unchanged protocols of the spoken name and of the line, the base reads,
// table headers, the preceding label and the reference count.
#include "element_test_env.h"
#include "reader/elements/ElementAutomation.h"

using namespace platform;
using elementtest::ElementTest;

// GetSpokenName compares the name it reads with lastSpokenName of the same element and then stores
// it, so two equal readings give 0 and then 1. The memory belongs to the element and not to the
// node: a second element made for the same node starts without it.
TEST_F(ElementTest, SpokenNameIsUnchangedOnlyForTheSameTextAgain) {
    fixtures::addDialog(*fake);
    OndixElementRef save = Make(L"dialog.save");
    // Start values that the calls do not produce, so the checks below can tell a flag that was
    // written from one that was left alone.
    int unchanged = -1, empty = 7;
    EXPECT_EQ(save->GetSpokenName({}, walker(), cache(), &unchanged, &empty), L"Save");
    EXPECT_EQ(unchanged, 0);  // a fresh element never reports unchanged
    EXPECT_EQ(empty, 7);      // the base leaves the empty flag alone
    EXPECT_EQ(save->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"Save");
    EXPECT_EQ(unchanged, 1);

    // Letter case counts; a call without the flag still stores what it read.
    fake->node(L"dialog.save").name(L"SAVE");
    // Made again after the renaming, because the name is read first from what was fetched along
    // with the element.
    OndixElementRef again = Make(L"dialog.save");
    // Stands in for an earlier reading. "Save" and "SAVE" differ in case only, and that is enough
    // for a 0.
    again->lastSpokenName = L"Save";
    EXPECT_EQ(again->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"SAVE");
    EXPECT_EQ(unchanged, 0);
    OndixElementRef quiet = Make(L"dialog.save");
    quiet->GetSpokenName({}, walker(), cache(), nullptr, nullptr);
    EXPECT_EQ(quiet->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"SAVE");
    EXPECT_EQ(unchanged, 1);

    // An empty name is stored too: the second empty reading is unchanged.
    FakeNode& nameless = fake->root().add(controltype::Button, L"");
    OndixElementRef blank = Make(nameless);
    blank->GetSpokenName({}, walker(), cache(), &unchanged, nullptr);
    // A name that was never stored is not the same as a stored empty one. The first empty reading
    // therefore counts as new, and only the second finds an empty name to match.
    EXPECT_EQ(unchanged, 0);
    blank->GetSpokenName({}, walker(), cache(), &unchanged, nullptr);
    EXPECT_EQ(unchanged, 1);
}

TEST_F(ElementTest, LineOfAValueIsUnchangedWhileTheValueStays) {
    FakeNode& box = fake->root().add(controltype::CheckBox, L"Wrap").value(L"on");
    OndixElementRef check = Make(box);
    int unchanged = -1;
    EXPECT_EQ(check->GetLineAtPoint({5, 5}, &unchanged), L"on");
    EXPECT_EQ(unchanged, 0);
    // The point has moved from 5, 5 to 9, 9 and the line is still unchanged: for a value the text
    // is compared, not the place.
    EXPECT_EQ(check->GetLineAtPoint({9, 9}, &unchanged), L"on");
    EXPECT_EQ(unchanged, 1);
    box.value(L"off");
    // The same element sees the new value, so the value is read afresh on each call and not kept
    // from when the element was made.
    EXPECT_EQ(check->GetLineAtPoint({9, 9}, &unchanged), L"off");
    EXPECT_EQ(unchanged, 0);
    check->GetLineAtPoint({9, 9}, nullptr);
    EXPECT_EQ(check->GetLineAtPoint({9, 9}, &unchanged), L"off");
    EXPECT_EQ(unchanged, 1);
}

TEST_F(ElementTest, BaseReadsOfTheDialog) {
    fixtures::addDialog(*fake);
    OndixElementRef help = Make(L"dialog.help");
    EXPECT_EQ(help->GetRole(), L"button");
    EXPECT_EQ(help->GetSpokenRole(), L"button");
    EXPECT_EQ(help->GetAccessKey(), L"Alt+H");
    EXPECT_FALSE(help->IsEnabled());
    // The base has no level and no position to offer: it answers -1 and an empty text, without
    // treating either as an error.
    EXPECT_EQ(help->GetLevel(walker(), cache(), nullptr), -1);
    EXPECT_EQ(help->GetPositionText(walker(), cache(), 0, 0), L"");
    OndixElementRef cancel = Make(L"dialog.cancel");
    EXPECT_EQ(cancel->GetHelpText(), L"Return to the document");
    EXPECT_TRUE(cancel->IsEnabled());
    // An IsEnabled that cannot be read counts as enabled.
    fake->failCalls(L"dialog.help", "currentProperty", property::IsEnabled);
    // This same element read as disabled a few lines up, so the property is asked for on every
    // call. The failure is limited to IsEnabled by the third argument.
    EXPECT_TRUE(help->IsEnabled());
}

TEST_F(ElementTest, TableHeaderTextJoinsColumnsThenRows) {
    FakeNode& grid = fake->root().add(controltype::DataGrid, L"Grid");
    FakeNode& c1 = grid.add(controltype::HeaderItem, L"Item");
    FakeNode& c2 = grid.add(controltype::HeaderItem, L"");
    FakeNode& c3 = grid.add(controltype::HeaderItem, L"Price");
    FakeNode& r1 = grid.add(controltype::HeaderItem, L"2024");
    FakeNode& both = grid.add(controltype::DataItem, L"a").tableItem({&c1, &c2, &c3}, {&r1});
    FakeNode& rowsOnly = grid.add(controltype::DataItem, L"b").tableItem({}, {&r1});
    FakeNode& none = grid.add(controltype::DataItem, L"c");
    // The nameless column is skipped along with its separator, which gives "Item, Price" and not
    // "Item, , Price". The slash and the row header "2024" follow.
    EXPECT_EQ(Make(both)->GetTableHeaderText(), L"Item, Price/2024");
    // The slash appears only between two parts that both have text, so rows alone start without
    // one.
    EXPECT_EQ(Make(rowsOnly)->GetTableHeaderText(), L"2024");
    EXPECT_EQ(Make(none)->GetTableHeaderText(), L"");
}

TEST_F(ElementTest, PrecedingLabelIsTheNameOfAPrecedingText) {
    FakeNode& window = fake->root().add(controltype::Window, L"Form");
    FakeNode& first = window.add(controltype::Edit, L"first");
    window.add(controltype::Text, L"Name:");
    FakeNode& afterText = window.add(controltype::Edit, L"name");
    FakeNode& afterEdit = window.add(controltype::Button, L"OK");
    EXPECT_EQ(Make(first)->GetPrecedingLabel(walker(), cache()), L"");
    EXPECT_EQ(Make(afterText)->GetPrecedingLabel(walker(), cache()), L"Name:");
    // Only the sibling directly before the control is looked at. For the button that is the field
    // "name", and the search does not go on to the text "Name:" behind it.
    EXPECT_EQ(Make(afterEdit)->GetPrecedingLabel(walker(), cache()), L"");
}

// A grid listed from its last row up: the text before a field in the list is the next row's label,
// shown below the field (or right of it), and is not the field's.
TEST_F(ElementTest, PrecedingTextShownBelowOrRightOfTheControlIsNoLabel) {
    FakeNode& window = fake->root().add(controltype::Window, L"Form");
    window.add(controltype::Text, L"Date:").rect(10, 60, 50, 20);
    // The text listed before this field is "Date:", which starts at 60, while the field ends at
    // 50. Its real label, "Colour:", is listed after it and is not looked for, so the result below
    // is empty.
    FakeNode& colour = window.add(controltype::ComboBox, L"").rect(70, 30, 100, 20);
    window.add(controltype::Text, L"Colour:").rect(10, 30, 50, 20);
    window.add(controltype::Text, L"Size:").rect(10, 0, 50, 20);
    FakeNode& size = window.add(controltype::ComboBox, L"").rect(70, 0, 100, 20);
    window.add(controltype::Text, L"Note").rect(180, 90, 50, 20);
    FakeNode& check = window.add(controltype::CheckBox, L"").rect(10, 90, 20, 20);
    // An empty value replaces the rectangle, so this text has no known place to compare with the
    // field.
    window.add(controltype::Text, L"Unknown").set(platform::property::BoundingRectangle, platform::PropertyValue());
    FakeNode& unplaced = window.add(controltype::Edit, L"").rect(70, 120, 100, 20);
    EXPECT_EQ(Make(colour)->GetPrecedingLabel(walker(), cache()), L"");
    // "Size:" ends at 60 across and the field starts at 70 in the same row, so the text is to its
    // left and is accepted. "Note" starts at 180, right of the check box that ends at 30, and is
    // refused.
    EXPECT_EQ(Make(size)->GetPrecedingLabel(walker(), cache()), L"Size:");
    EXPECT_EQ(Make(check)->GetPrecedingLabel(walker(), cache()), L"");
    EXPECT_EQ(Make(unplaced)->GetPrecedingLabel(walker(), cache()), L"Unknown");  // nowhere known: as listed
}

TEST_F(ElementTest, LastReleaseFreesTheElementAndItsReferences) {
    fixtures::addEditor(*fake);
    ElementPtr element = Element(L"editor.text");
    // Taken as a starting figure because the test's own pointer, and perhaps others, already
    // count. Only the return to this number matters.
    const long before = element.use_count();
    // The element comes with one reference, which the caller has to give back. A plain pointer is
    // used so that the test alone decides when each reference goes.
    OndixElement* made = CreateElement(element, controltype::Edit, 24, walker(), cache());
    ASSERT_NE(made, nullptr);
    made->GetLineAtPoint({110, 145}, nullptr);  // takes a range
    EXPECT_TRUE(made->lastPointRange);
    made->AddRef();
    made->Release();
    EXPECT_EQ(made->RefCount(), 1);
    EXPECT_GT(element.use_count(), before);
    // Gives back the last reference and frees the element, so made must not be used after this
    // line.
    made->Release();
    EXPECT_EQ(element.use_count(), before);
}

TEST_F(ElementTest, WithoutAutomationObjectsTheTreeOperationsFindNothing) {
    fixtures::addList(*fake);
    // Made before the automation objects are taken away. The calls below find nothing because they
    // ask for those objects when they run, not when the element is created.
    OndixElementRef item = Make(L"list.notes");
    SetElementAutomationSource(nullptr);  // the controller's objects: there is no controller here
    EXPECT_EQ(CurrentElementAutomation().automation, nullptr);
    // The same item is "2 / 3" by counting when the objects are there. The walker and the cache
    // request are still passed, so they alone are not enough to count the siblings.
    EXPECT_EQ(item->GetPositionText(walker(), cache(), 0, 0), L"");
    EXPECT_EQ(item->FindContainer(walker(), cache(), nullptr), nullptr);
    EXPECT_EQ(FindTopLevelWindow(walker(), Element(L"list.notes")), nullptr);
}
