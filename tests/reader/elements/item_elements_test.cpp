// Positions, levels, state words and the pointer texts of lists, list items, tree items, tabs and
// menu items.
#include "element_test_env.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

// The constructor registers two custom properties before a test adds its nodes, and both Position
// overloads pass their ids to GetPositionText. A test can then supply numbers with setCustom under
// the same two names, or leave them out and have the position counted from the tree.
class ItemElementsTest : public ElementTest {
protected:
    ItemElementsTest() {
        itemIndex = fake->registerProperty(L"ItemIndex", PropertyType::Int).value();
        itemCount = fake->registerProperty(L"ItemCount", PropertyType::Int).value();
    }
    // Makes a new element on each call, so a test can change a node's properties between two calls
    // without an element left over from the first one.
    std::wstring Position(const std::wstring& key) {
        return Make(key)->GetPositionText(walker(), cache(), itemIndex, itemCount);
    }
    // For nodes that a test adds itself and holds by reference instead of by a fixture key.
    std::wstring Position(FakeNode& node) { return Make(node)->GetPositionText(walker(), cache(), itemIndex, itemCount); }
    PropertyId itemIndex = 0, itemCount = 0;
};

}  // namespace

TEST_F(ItemElementsTest, ListItemPositionFromTheProviderOrByCounting) {
    fixtures::addList(*fake);
    // The group header before the items is not counted.
    EXPECT_EQ(Position(L"list.report"), L"1 / 3");
    EXPECT_EQ(Position(L"list.photo"), L"3 / 3");
    // The provider's numbers win when both are above 0.
    fake->node(L"list").setCustom(L"ItemCount", std::int32_t{10});
    // By counting, this item is the second of three, so "3 / 10" can only come from the two
    // properties.
    fake->node(L"list.notes").setCustom(L"ItemIndex", std::int32_t{3});
    EXPECT_EQ(Position(L"list.notes"), L"3 / 10");
    // An index of 0 is not above 0, so the count of 10 is dropped with it. The two sources are not
    // mixed: the result is "2 / 3" and not "2 / 10".
    fake->node(L"list.notes").setCustom(L"ItemIndex", std::int32_t{0});
    EXPECT_EQ(Position(L"list.notes"), L"2 / 3");
}

TEST_F(ItemElementsTest, LongListsGiveNoPositionUnlessTheLastItemIsThe101st) {
    FakeNode& longList = fake->root().add(controltype::List, L"Long");
    for (int i = 0; i < 150; ++i) longList.add(controltype::ListItem, L"item " + std::to_wstring(i));
    // With 150 items the count is given up, and the text is empty instead of showing a total that
    // was cut short. This holds for the first item as well, whose own index would be cheap to
    // find.
    EXPECT_EQ(Position(longList.child(0)), L"");
    EXPECT_EQ(Position(longList.child(149)), L"");

    FakeNode& list101 = fake->root().add(controltype::List, L"Exactly");
    for (int i = 0; i < 101; ++i) list101.add(controltype::ListItem, L"entry " + std::to_wstring(i));
    // child() counts from 0, so child(100) is the 101st entry and the last one. Together with the
    // list of 150 this pins the limit from both sides: a list of 101 still gets positions at both
    // ends.
    EXPECT_EQ(Position(list101.child(100)), L"101 / 101");
    EXPECT_EQ(Position(list101.child(0)), L"1 / 101");
}

TEST_F(ItemElementsTest, ListItemInsideAGroupOfTheListIsCountedInItsGroup) {
    FakeNode& list = fake->root().add(controltype::List, L"Grouped");
    FakeNode& group = list.add(controltype::Group, L"Today");
    group.add(controltype::ListItem, L"a");
    FakeNode& b = group.add(controltype::ListItem, L"b");
    list.add(controltype::ListItem, L"c");
    // The items are counted among the children of the direct parent, here the group with a and b.
    // The item c belongs to the list itself and does not make the total 3.
    EXPECT_EQ(Position(b), L"2 / 2");
}

TEST_F(ItemElementsTest, TreeLevelsPositionsAndTreeWindow) {
    fixtures::addTree(*fake);
    NativeWindowHandle tree = 0;
    // Levels start at 0 for the items directly under the tree. The handle is a second result,
    // which GetLevel writes only if the caller passes a place for it, as the null two lines down
    // shows.
    EXPECT_EQ(Make(L"tree.home")->GetLevel(walker(), cache(), &tree), 0);
    EXPECT_EQ(tree, fixtures::kTreeControlWindow);
    EXPECT_EQ(Make(L"tree.letters")->GetLevel(walker(), cache(), nullptr), 2);
    // This item and the next are both second of two, which is possible only because each is
    // counted among its own siblings and not along the whole tree.
    EXPECT_EQ(Position(L"tree.system"), L"2 / 2");
    EXPECT_EQ(Position(L"tree.music"), L"2 / 2");
    EXPECT_EQ(Make(L"tree.home")->GetStateText(), L"expanded");
    EXPECT_EQ(Make(L"tree.system")->GetStateText(), L"collapsed");
    EXPECT_EQ(Make(L"tree.music")->GetStateText(), L"");
}

TEST_F(ItemElementsTest, StateWordsOfItemsAndToggles) {
    fixtures::addMenu(*fake);
    fixtures::addList(*fake);
    fixtures::addDialog(*fake);
    EXPECT_EQ(Make(L"menu.wrap")->GetStateText(), L"selected");  // checked
    EXPECT_EQ(Make(L"menu.recent")->GetStateText(), L"collapsed");
    EXPECT_EQ(Make(L"menu.file")->GetStateText(), L"expanded");
    EXPECT_EQ(Make(L"menu.open")->GetStateText(), L"");
    EXPECT_EQ(Make(L"list.report")->GetStateText(), L"selected");
    EXPECT_EQ(Make(L"list.notes")->GetStateText(), L"not selected");
    EXPECT_EQ(Make(L"dialog.details")->GetStateText(), L"pressed");  // a toggle button as a check box
    EXPECT_EQ(Make(L"dialog.dontAsk")->GetStateText(), L"not checked");
    EXPECT_EQ(Make(L"dialog.plain")->GetStateText(), L"selected");
    EXPECT_EQ(Make(L"dialog.rich")->GetStateText(), L"not selected");
}

TEST_F(ItemElementsTest, ChecksAndPressesAreNotSelectionsAndExpandersOpenOrClose) {
    FakeNode& box = fake->root();
    // The builder calls return the node they were called on, and the tree owns it, so the
    // addresses in the table stay valid after the initialiser. The open expander also has a toggle
    // that is off: its expanded state wins over "not pressed". A LeafNode state has nothing to
    // open and gives no word.
    struct Case {
        const char* what;
        FakeNode* node;
        const wchar_t* state;
    } cases[] = {
        {"check box on", &box.add(controltype::CheckBox, L"Remember").toggle(ToggleState::On), L"checked"},
        {"check box off", &box.add(controltype::CheckBox, L"Remember").toggle(ToggleState::Off), L"not checked"},
        {"toggle button on", &box.add(controltype::Button, L"Pin").toggle(ToggleState::On), L"pressed"},
        {"toggle button off", &box.add(controltype::Button, L"Pin").toggle(ToggleState::Off), L"not pressed"},
        {"check menu item", &box.add(controltype::MenuItem, L"Wrap").toggle(ToggleState::On).legacy(12, legacystate::Checked),
         L"checked"},
        {"expander closed", &box.add(controltype::Button, L"Details").expandCollapse(ExpandCollapseState::Collapsed),
         L"collapsed"},
        {"expander open",
         &box.add(controltype::Button, L"Details").toggle(ToggleState::Off).expandCollapse(ExpandCollapseState::Expanded),
         L"expanded"},
        {"plain button", &box.add(controltype::Button, L"Save").expandCollapse(ExpandCollapseState::LeafNode), L""},
    };
    // All cases fail on this one line, so the text in what is needed to tell them apart.
    for (const Case& c : cases) EXPECT_EQ(Make(*c.node)->GetStateText(), c.state) << c.what;
}

TEST_F(ItemElementsTest, AListShownAsATreeHasNoLevels) {
    FakeNode& tree = fake->root().add(controltype::Tree, L"Entries");
    FakeNode& email = tree.add(controltype::TreeItem, L"Email").legacy(36, 0);
    tree.add(controltype::TreeItem, L"Bank").legacy(36, 0);
    // -1 means that there is no level, as opposed to 0 for a top item. None of the items reports a
    // state of opening or closing, so the tree is taken for a flat list.
    EXPECT_EQ(Make(email)->GetLevel(walker(), cache(), nullptr), -1);
    // One item that opens makes it a tree.
    tree.add(controltype::TreeItem, L"Forum").legacy(36, legacystate::Collapsed);
    // Email itself has not changed. Its level goes from -1 to 0 because the decision looks at the
    // other items of the tree too, and Forum now reports Collapsed.
    EXPECT_EQ(Make(email)->GetLevel(walker(), cache(), nullptr), 0);
}

TEST_F(ItemElementsTest, TabItemPositionAndTabTextUnderThePointer) {
    FakeNode& tabs = fake->root().add(controltype::Tab, L"Pages").rect(0, 0, 300, 30);
    tabs.add(controltype::TabItem, L"General").rect(0, 0, 100, 30);
    FakeNode& view = tabs.add(controltype::TabItem, L"View").rect(100, 0, 100, 30);
    EXPECT_EQ(Position(view), L"2 / 2");
    OndixElementRef tab = Make(tabs);
    int unchanged = -1;
    // The point lies in View, which spans 100 to 200 across and 0 to 30 down, so the tab control
    // speaks that item's name and not its own, "Pages". The same element has to be kept for the
    // second call, since it holds the last spoken name.
    EXPECT_EQ(tab->GetSpokenName({150, 15}, walker(), cache(), &unchanged, nullptr), L"View");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(tab->GetSpokenName({150, 15}, walker(), cache(), &unchanged, nullptr), L"View");
    EXPECT_EQ(unchanged, 1);
    int lineUnchanged = 0;
    EXPECT_EQ(tab->GetLineAtPoint({150, 15}, &lineUnchanged), L"");
    // Reported as unchanged on the very first call: a tab control has no line to give, so the
    // caller has nothing new to read.
    EXPECT_EQ(lineUnchanged, 1);
}

TEST_F(ItemElementsTest, ListItemTargetAndSpokenName) {
    FakeNode& list = fake->root().add(controltype::List, L"Mail").rect(0, 0, 400, 200);
    FakeNode& single = list.add(controltype::ListItem, L"").rect(0, 0, 400, 20);
    single.add(controltype::CheckBox, L"Flag").rect(0, 0, 20, 20).focusable();
    FakeNode& two = list.add(controltype::ListItem, L"").rect(0, 20, 400, 20);
    two.add(controltype::Text, L"From").rect(0, 20, 100, 20).focusable();
    two.add(controltype::Text, L"Subject").rect(100, 20, 300, 20);
    OndixElementRef first = Make(single);
    // The point is inside the check box, which covers 0 to 20 both ways, so the row hands over the
    // focusable child as the target.
    ElementPtr target = first->GetTargetElement({5, 5}, walker(), cache());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->cachedName().value(), L"Flag");
    // The point is on From, which is focusable too, yet this row of two texts names no target.
    EXPECT_EQ(Make(two)->GetTargetElement({5, 25}, walker(), cache()), nullptr);

    // Not focusable: the text under the pointer among its children.
    int unchanged = -1, empty = 0;
    // The point 150, 25 is past From, which ends at 100, and inside Subject, which runs from 100
    // to 400.
    EXPECT_EQ(Make(two)->GetSpokenName({150, 25}, walker(), cache(), &unchanged, &empty), L"Subject");
    // Nothing under the pointer: empty, reported as empty and unchanged.
    OndixElementRef item = Make(two);
    EXPECT_EQ(item->GetSpokenName({500, 500}, walker(), cache(), &unchanged, &empty), L"");
    // The element is new and has spoken nothing, so this 1 does not come from comparing names. It
    // tells the caller that there is nothing to speak.
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(empty, 1);
    // Nothing was stored either, so the miss does not count as an earlier reading when the next
    // name is compared.
    EXPECT_FALSE(item->lastSpokenName);

    // An invokable item with a name speaks its name; its label too.
    FakeNode& named = list.add(controltype::ListItem, L"report.txt").invokable().rect(0, 40, 400, 20);
    EXPECT_EQ(Make(named)->GetSpokenName({5, 45}, walker(), cache(), nullptr, nullptr), L"report.txt");
    EXPECT_EQ(Make(named)->GetLabel(walker(), cache()), L"report.txt");
}

TEST_F(ItemElementsTest, ListReadsItsNameOnlyInsideWhenNothingIsFound) {
    FakeNode& list = fake->root().add(controltype::List, L"Documents").rect(0, 0, 200, 200);
    list.add(controltype::ListItem, L"one").rect(0, 0, 200, 20);
    OndixElementRef element = Make(list);
    // Inside, over an item: the item's name; below the items: the list's own name.
    EXPECT_EQ(element->GetSpokenName({10, 10}, walker(), cache(), nullptr, nullptr), L"one");
    // The only item ends at 20, so 100 is an empty part of the list, which reaches down to 200.
    // This reading also stores "Documents" as the last spoken name, which the check further down
    // relies on.
    EXPECT_EQ(element->GetSpokenName({10, 100}, walker(), cache(), nullptr, nullptr), L"Documents");
    // Outside: the items inside the list's rectangle are looked at, a control element gives no
    // text; nothing is read and the last spoken name is kept.
    int unchanged = -1;
    EXPECT_EQ(element->GetSpokenName({500, 500}, walker(), cache(), &unchanged, nullptr), L"");
    // The empty result differs from the stored "Documents", so a plain comparison would have given
    // 0. The list sets the flag because it has found nothing to read.
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(element->lastSpokenName, L"Documents");
    // A list without children reads nothing and reports unchanged.
    FakeNode& empty = fake->root().add(controltype::List, L"Empty").rect(300, 0, 100, 100);
    // The point is inside this list, yet its own name is not used. The fallback seen with
    // "Documents" needs a list that has children.
    EXPECT_EQ(Make(empty)->GetSpokenName({310, 10}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(unchanged, 1);
}
