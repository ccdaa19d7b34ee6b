// The factory: which class, kind and flags each control gets, and that nothing escapes it.
#include <typeinfo>

#include "element_test_env.h"
#include "reader/elements/ContentElements.h"
#include "reader/elements/EditElements.h"
#include "reader/elements/ItemElements.h"
#include "reader/elements/TextPaneElements.h"
#include "reader/elements/ToggleValueElements.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

// Separate bits, so a row can state its four expected flags as one number, and a flag that is set
// unexpectedly fails the comparison just like a missing one.
enum Flag { kPrecedingLabel = 1, kRecogniseImage = 2, kHelpText = 4, kHasChild = 8 };

// One case of the table: how to prepare a node, and the class, kind and flags that the factory
// must give for it.
struct Row {
    const char* what;
    // Runs after the node is added to the tree and before its element is fetched, so the cached
    // properties already include what it sets.
    std::function<void(FakeNode&)> build;  // sets up the node (type given below)
    ControlTypeId type;
    // Points at the object that typeid yields, which lives until the program ends, so the table
    // may keep the address.
    const std::type_info* cls;
    std::int32_t kind;
    int flags;
};

// Packs the element's four booleans into the bits of Flag. For example, a plain button with a
// preceding label and help text gives 1 + 4 = 5.
int FlagsOf(const OndixElement& e) {
    return (e.readPrecedingLabel ? kPrecedingLabel : 0) | (e.recogniseImage ? kRecogniseImage : 0) |
           (e.readHelpText ? kHelpText : 0) | (e.hasChild ? kHasChild : 0);
}

}  // namespace

TEST_F(ElementTest, FactoryPicksClassKindAndFlags) {
    auto none = [](FakeNode&) {};
    // Returns a build step that sets a class name. The inner lambda keeps just the pointer, which
    // is fine for the string literals passed here.
    auto cls = [](const wchar_t* name) { return [name](FakeNode& n) { n.className(name); }; };
    // The flags expected of the general element and of the check box, combo box and slider
    // classes: 1 + 4 = 5.
    const int plain = kPrecedingLabel | kHelpText;
    // The flags expected of most specialised classes, which read help text but no preceding label.
    // Images add recognition; the terminal text and the data item without a child have no flags at
    // all.
    const int items = kHelpText;
    // The rows pin down precedence as well as single cases. Class names match regardless of case
    // ("richedit50w", "excel6", "termcontrol"). A menu item that is both selected and checked gets
    // 8, the selected kind, not 7. Class and kind are independent: a custom control named
    // "RichEdit50W" has the edit kind 24 but stays a plain OndixElement, and an edit of class
    // "UIProperty" does the same.
    const Row rows[] = {
        {"plain button", none, controltype::Button, &typeid(OndixElement), 1, plain},
        {"toggle button on", [](FakeNode& n) { n.toggle(ToggleState::On); }, controltype::Button,
         &typeid(OndixCheckBoxElement), 2, plain},
        {"toggle button off", [](FakeNode& n) { n.toggle(ToggleState::Off); }, controltype::Button,
         &typeid(OndixCheckBoxElement), 3, plain},
        {"check box without toggle", none, controltype::CheckBox, &typeid(OndixCheckBoxElement), 3, plain},
        {"indeterminate check box", [](FakeNode& n) { n.toggle(ToggleState::Indeterminate); }, controltype::CheckBox,
         &typeid(OndixCheckBoxElement), 3, plain},
        {"combo box", none, controltype::ComboBox, &typeid(OndixComboBoxElement), 11, plain},
        {"edit of class Edit", cls(L"Edit"), controltype::Edit, &typeid(OndixNativeEditElement), 24, items},
        {"edit of class richedit50w", cls(L"richedit50w"), controltype::Edit, &typeid(OndixNativeRichEditElement), 24,
         items},
        {"rename edit", cls(L"UIRenameTextElement"), controltype::Edit, &typeid(OndixNativeEditElement), 24, items},
        {"WPF text view", cls(L"WpfTextView"), controltype::Edit, &typeid(OndixWpfTextViewElement), 24, items},
        {"property edit", cls(L"UIProperty"), controltype::Edit, &typeid(OndixElement), 24, plain},
        {"other edit", cls(L"TextView"), controltype::Edit, &typeid(OndixEditElement), 24, items},
        {"hyperlink", none, controltype::Hyperlink, &typeid(OndixHyperlinkElement), 27, items},
        {"image", none, controltype::Image, &typeid(OndixImageElement), 0, items | kRecogniseImage},
        {"list item selected", [](FakeNode& n) { n.legacy(34, legacystate::Selected); }, controltype::ListItem,
         &typeid(OndixListItemElement), 15, items},
        {"list item expanded", [](FakeNode& n) { n.legacy(34, legacystate::Expanded); }, controltype::ListItem,
         &typeid(OndixListItemElement), 17, items},
        {"list item collapsed", [](FakeNode& n) { n.legacy(34, legacystate::Collapsed); }, controltype::ListItem,
         &typeid(OndixListItemElement), 18, items},
        {"list item selectable", [](FakeNode& n) { n.selectionItem(false); }, controltype::ListItem,
         &typeid(OndixListItemElement), 16, items},
        {"list item plain", none, controltype::ListItem, &typeid(OndixListItemElement), 14, items},
        {"list with selection of its own class",
         [](FakeNode& n) { n.selectionContainer().className(L"EVA_VH_ListControl_Dblclk"); }, controltype::List,
         &typeid(OndixListElement), 0, items},
        {"list with selection", [](FakeNode& n) { n.selectionContainer().className(L"SysListView32"); },
         controltype::List, &typeid(OndixElement), 0, plain},
        {"list without selection", none, controltype::List, &typeid(OndixListElement), 0, items},
        {"menu item expanded", [](FakeNode& n) { n.expandCollapse(ExpandCollapseState::Expanded); },
         controltype::MenuItem, &typeid(OndixMenuItemElement), 9, items},
        {"menu item collapsed", [](FakeNode& n) { n.expandCollapse(ExpandCollapseState::Collapsed); },
         controltype::MenuItem, &typeid(OndixMenuItemElement), 10, items},
        {"checked leaf menu item",
         [](FakeNode& n) { n.expandCollapse(ExpandCollapseState::LeafNode).legacy(12, legacystate::Checked); },
         controltype::MenuItem, &typeid(OndixMenuItemElement), 7, items},
        {"selected menu item", [](FakeNode& n) { n.legacy(12, legacystate::Selected | legacystate::Checked); },
         controltype::MenuItem, &typeid(OndixMenuItemElement), 8, items},
        {"menu item without legacy state", none, controltype::MenuItem, &typeid(OndixMenuItemElement), 6, items},
        {"radio button selected", [](FakeNode& n) { n.selectionItem(true); }, controltype::RadioButton,
         &typeid(OndixRadioButtonElement), 4, items},
        {"radio button without pattern", none, controltype::RadioButton, &typeid(OndixRadioButtonElement), 5, items},
        {"slider", none, controltype::Slider, &typeid(OndixSliderElement), 13, plain},
        {"spinner", none, controltype::Spinner, &typeid(OndixElement), 12, plain},
        {"tab with selection, empty class name", [](FakeNode& n) { n.selectionContainer(); }, controltype::Tab,
         &typeid(OndixTabElement), 0, items},
        {"tab with selection and a class name", [](FakeNode& n) { n.selectionContainer().className(L"Tabs"); },
         controltype::Tab, &typeid(OndixElement), 0, plain},
        {"tab without selection", cls(L"Tabs"), controltype::Tab, &typeid(OndixTabElement), 0, items},
        {"tab item", none, controltype::TabItem, &typeid(OndixTabItemElement), 22, items},
        {"terminal text", cls(L"termcontrol"), controltype::Text, &typeid(OndixMovingTextElement), 0, 0},
        {"text", none, controltype::Text, &typeid(OndixTextElement), 0, items},
        {"tree item expanded", [](FakeNode& n) { n.legacy(36, legacystate::Expanded); }, controltype::TreeItem,
         &typeid(OndixTreeItemElement), 20, items},
        {"tree item collapsed", [](FakeNode& n) { n.legacy(36, legacystate::Collapsed); }, controltype::TreeItem,
         &typeid(OndixTreeItemElement), 21, items},
        {"tree item leaf", [](FakeNode& n) { n.legacy(36, 0); }, controltype::TreeItem, &typeid(OndixTreeItemElement),
         19, items},
        {"tree item without legacy state", none, controltype::TreeItem, &typeid(OndixTreeItemElement), 0, items},
        {"group", none, controltype::Group, &typeid(OndixGroupElement), 0, items},
        {"data item without child", none, controltype::DataItem, &typeid(OndixDataItemElement), 26, 0},
        {"data item with child", [](FakeNode& n) { n.add(controltype::Text, L"cell text"); }, controltype::DataItem,
         &typeid(OndixDataItemElement), 26, kHasChild},
        {"document of class Edit", cls(L"EDIT"), controltype::Document, &typeid(OndixNativeEditElement), 25, items},
        {"read-only document", [](FakeNode& n) { n.value(L"x", true); }, controltype::Document,
         &typeid(OndixDocumentElement), 0, items},
        {"editable document", [](FakeNode& n) { n.value(L"x", false); }, controltype::Document,
         &typeid(OndixDocumentElement), 25, items},
        {"document without value", none, controltype::Document, &typeid(OndixDocumentElement), 25, items},
        {"window", none, controltype::Window, &typeid(OndixWindowElement), 0, items},
        {"input site pane", cls(L"Windows.UI.Input.InputSite.WindowClass"), controltype::Pane,
         &typeid(OndixLookupPaneElement), 23, items},
        {"spreadsheet pane", cls(L"excel6"), controltype::Pane, &typeid(OndixLookupPaneElement), 23, items},
        {"rich edit pane", cls(L"RICHEDIT50W"), controltype::Pane, &typeid(OndixNativeRichEditElement), 23, items},
        {"pane", none, controltype::Pane, &typeid(OndixPaneElement), 23, items},
        {"rich edit custom control", cls(L"RichEdit50W"), controltype::Custom, &typeid(OndixElement), 24, plain},
        {"tool bar", none, controltype::ToolBar, &typeid(OndixElement), 0, plain},
    };
    // The nodes stay under the same root from row to row. This does not disturb later rows,
    // because each element is made from its own node and not found by a search.
    for (const Row& row : rows) {
        // Adds the row's description to failure messages; without it they would name only the
        // shared lines below.
        SCOPED_TRACE(row.what);
        FakeNode& node = fake->root().add(row.type, L"n");
        row.build(node);
        OndixElementRef made = Make(node);
        // Ends the whole test on a null element, since the checks below dereference it. The
        // remaining rows are then not run.
        ASSERT_TRUE(made);
        // typeid applied to a reference to a polymorphic object gives the dynamic type, so the
        // check below sees the derived class and not OndixElement. It is an exact match: a class
        // derived from the expected one would fail.
        const OndixElement& e = *made;
        EXPECT_EQ(typeid(e), *row.cls);
        EXPECT_EQ(made->elementKind, row.kind);
        EXPECT_EQ(made->controlType, row.type);
        EXPECT_EQ(FlagsOf(*made), row.flags);
        // The count is 1 when the reference from CreateElement is taken over as it is. A 2 would
        // mean an extra reference that nobody releases, so the element would leak.
        EXPECT_EQ(made->RefCount(), 1);
    }
}

// The tab rows tell a class name that reads as "" from one that cannot be read at all.
TEST_F(ElementTest, TabWithSelectionWhoseClassNameCannotBeReadIsPlain) {
    // The key is needed so that failCalls can address this node. No class name is set, which makes
    // it the same case as the "empty class name" row until the failure is added.
    FakeNode& tab = fake->root().add(controltype::Tab, L"Pages").key(L"tabs").selectionContainer();
    ElementPtr element = Element(tab);
    // Confirms the starting point: the class name can be read and is empty, and there is no native
    // window. The failing read added next is then the one difference from the row that gives
    // OndixTabElement.
    EXPECT_EQ(element->cachedClassName().value(), L"");
    EXPECT_EQ(element->cachedNativeWindowHandle().value(), 0u);
    // Added after the element was fetched and checked, so it affects the factory's own read of the
    // class name and not the setup.
    fake->failCalls(L"tabs", "cachedProperty", property::ClassName);
    // Calls the factory directly with kind 0, the kind that the tab rows expect, so classification
    // plays no part in the result.
    OndixElementRef made(CreateElement(element, controltype::Tab, 0, walker(), cache()));
    ASSERT_TRUE(made);
    const OndixElement& e = *made;
    // An unreadable name is treated like a name such as "Tabs", which also gives the plain class,
    // and not like an empty one.
    EXPECT_EQ(typeid(e), typeid(OndixElement));
}

TEST_F(ElementTest, FactoryGivesNullAndKindZeroForNoElement) {
    // A usable type and kind are passed, so the null element alone decides the result.
    EXPECT_EQ(CreateElement(nullptr, controltype::Button, 1, walker(), cache()), nullptr);
    EXPECT_EQ(ClassifyElement(nullptr, controltype::Button), 0);
}

// A failed pattern query counts as no pattern.
TEST_F(ElementTest, ClassifyTreatsFailedReadsAsAbsent) {
    fixtures::addDialog(*fake);
    // The button has a toggle pattern, but the query for it fails, so it is classified as a plain
    // button, kind 1.
    fake->failCalls(L"dialog.details", "currentPattern", pattern::Toggle);
    EXPECT_EQ(ClassifyElement(Element(L"dialog.details"), controltype::Button), 1);
    // Without this the pattern query would go on failing, and the state read tested next would not
    // be reached.
    fake->clearFailures();
    // Now the pattern is found and only its state cannot be read. The button still counts as a
    // toggle button, and the unknown state falls to kind 3, the same as off.
    fake->failCalls(L"dialog.details", "Toggle.state");
    EXPECT_EQ(ClassifyElement(Element(L"dialog.details"), controltype::Button), 3);
}
