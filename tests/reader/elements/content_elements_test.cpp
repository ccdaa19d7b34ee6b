// Content, text, pane and text-pattern edit elements: the cases that take another branch.
#include "element_test_env.h"

using namespace platform;
using elementtest::ElementTest;

TEST_F(ElementTest, DataItemsReadHeadersAndNameOrTheDescendantUnderThePointer) {
    fixtures::addBrowser(*fake);
    int unchanged = -1;
    EXPECT_EQ(Make(L"browser.applePrice")->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"Price : 1.20");
    FakeNode& bare = fake->node(L"browser.prices").add(controltype::DataItem, L"").rect(0, 0, 1, 1);
    EXPECT_EQ(Make(bare)->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(unchanged, 1);

    FakeNode& row = fake->root().add(controltype::DataItem, L"Row 1").rect(0, 0, 300, 20);
    FakeNode& group = row.add(controltype::Group, L"").rect(0, 0, 300, 20);
    // Inside data items, control elements are passed through: the cell's text is a content element.
    group.add(controltype::Text, L"Alice").rect(0, 0, 100, 20).controlElement(false);
    OndixElementRef rowElement = Make(row);
    EXPECT_TRUE(rowElement->hasChild);
    EXPECT_EQ(rowElement->GetSpokenName({50, 10}, walker(), cache(), &unchanged, nullptr), L"Alice");
    // Beside it the group is counted: nothing is read.
    EXPECT_EQ(rowElement->GetSpokenName({250, 10}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(unchanged, 1);
    // Nothing found and nothing counted (a group without a place on the screen): its own name.
    FakeNode& row2 = fake->root().add(controltype::DataItem, L"Row 2").rect(0, 40, 300, 20);
    row2.add(controltype::Group, L"").rect(0, 0, 0, 0);
    EXPECT_EQ(Make(row2)->GetSpokenName({250, 50}, walker(), cache(), &unchanged, nullptr), L"Row 2");
    EXPECT_EQ(rowElement->GetDescription(walker()), L"Row 1");
    // A data item's line: empty and unchanged with children, its value without.
    EXPECT_EQ(rowElement->GetLineAtPoint({}, &unchanged), L"");
    EXPECT_EQ(unchanged, 1);
    OndixElementRef cell = Make(L"browser.apple");
    cell->lastCaretColumn = 5;
    int start = 9;
    EXPECT_EQ(cell->GetTextAtCaret(walker(), cache(), nullptr, &start, nullptr), L"Apple");
    EXPECT_EQ(cell->lastCaretColumn, -1);
    EXPECT_EQ(start, 9);
}

TEST_F(ElementTest, DocumentReadsTheLineOnlyInsideItsRectangle) {
    fixtures::addBrowser(*fake);
    FakeNode& page = fake->node(L"browser.page");
    page.removePattern(pattern::Text).text(fixtures::kBrowserText);
    FakeNode& plain = fake->root().add(controltype::Document, L"Plain").rect(0, 0, 100, 40).text(
        L"A line far longer than the document is wide\nshort");
    OndixElementRef document = Make(plain);
    int unchanged = -1;
    // The first line runs out of the document's rectangle: not read.
    EXPECT_EQ(document->GetSpokenName({10, 8}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(document->GetSpokenName({10, 24}, walker(), cache(), &unchanged, nullptr), L"short");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(document->GetSpokenName({12, 24}, walker(), cache(), &unchanged, nullptr), L"short");
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(document->GetSpokenRole(), L"");

    // A focusable document with children that is valid for a form reads the descendant under the
    // pointer.
    page.set(property::IsDataValidForForm, true);
    fake->node(L"browser.link").controlElement(false);
    EXPECT_EQ(Make(page)->GetSpokenName({860 + 10 * 8, 584}, walker(), cache(), nullptr, nullptr), L"terms of use");
}

TEST_F(ElementTest, DocumentCaretWhenNothingIsFound) {
    FakeNode& editable = fake->root().add(controltype::Document, L"New").value(L"draft", false);
    FakeNode& readOnly = fake->root().add(controltype::Document, L"Old").value(L"archived", true);
    std::wstring secondary;
    int start = 9, end = 9;
    EXPECT_EQ(Make(editable)->GetTextAtCaret(walker(), cache(), &secondary, &start, &end), L"");
    EXPECT_EQ(secondary, L"빈줄");
    EXPECT_EQ(start, 0);
    secondary.clear();
    EXPECT_EQ(Make(readOnly)->GetTextAtCaret(walker(), cache(), &secondary, &start, &end), L"archived");
    EXPECT_EQ(secondary, L"");
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
}

TEST_F(ElementTest, GroupsHyperlinksImagesAndWindows) {
    FakeNode& parent = fake->root().add(controltype::Button, L"Card").focusable().rect(0, 0, 200, 100);
    FakeNode& group = parent.add(controltype::Group, L"inner").rect(0, 0, 200, 100);
    ElementPtr target = Make(group)->GetTargetElement({}, walker(), cache());
    ASSERT_TRUE(target);
    EXPECT_EQ(target->cachedName().value(), L"Card");
    EXPECT_EQ(Make(group)->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"inner");  // a control element

    int empty = 0;
    FakeNode& link = fake->root().add(controltype::Hyperlink, L"Home").invokable().rect(0, 200, 50, 16);
    EXPECT_EQ(Make(link)->GetSpokenName({5, 205}, walker(), cache(), nullptr, &empty), L"");
    EXPECT_EQ(empty, 1);  // an invokable link without children reads nothing
    FakeNode& passive = fake->root().add(controltype::Hyperlink, L"").value(L"https://example.invalid/");
    EXPECT_EQ(Make(passive)->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"https://example.invalid/");

    FakeNode& image = fake->root().add(controltype::Image, L"Logo").rect(0, 300, 50, 50);
    empty = 0;
    EXPECT_EQ(Make(image)->GetSpokenName({10, 310}, walker(), cache(), nullptr, &empty), L"Logo");
    FakeNode& nameless = fake->root().add(controltype::Image, L"").rect(0, 300, 50, 50);
    EXPECT_EQ(Make(nameless)->GetSpokenName({10, 310}, walker(), cache(), nullptr, &empty), L"");
    EXPECT_EQ(empty, 1);

    fixtures::addDialog(*fake);
    fixtures::addEditor(*fake);
    EXPECT_EQ(Make(L"dialog")->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"Save changes?");
    EXPECT_EQ(Make(L"editor")->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"");
}

TEST_F(ElementTest, TextReadsTheParentLineTheRunOrTheParagraph) {
    // Inside a parent with a text pattern: the parent's whole line.
    FakeNode& doc = fake->root().add(controltype::Document, L"d").rect(0, 0, 400, 64).text(L"one two three\nfour");
    FakeNode& run = doc.add(controltype::Text, L"two").rect(32, 0, 24, 16);
    EXPECT_EQ(Make(run)->GetSpokenName({40, 8}, walker(), cache(), nullptr, nullptr), L"one two three\n");

    // The only child of a parent without one: the format run under the pointer.
    FakeTextOptions runs;
    runs.formatRuns = {4};
    FakeNode& label = fake->root().add(controltype::Group, L"g").rect(0, 100, 400, 20);
    FakeNode& only = label.add(controltype::Text, L"Bold text").rect(0, 100, 200, 16).text(L"Bold text", runs);
    OndixElementRef onlyElement = Make(only);
    int unchanged = -1;
    EXPECT_EQ(onlyElement->GetSpokenName({40, 108}, walker(), cache(), &unchanged, nullptr), L" text");
    // Beside the run but inside the element: nothing, unchanged.
    EXPECT_EQ(onlyElement->GetSpokenName({150, 108}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(unchanged, 1);

    // Among several siblings: the paragraph under the pointer.
    FakeNode& block = fake->root().add(controltype::Group, L"b").rect(0, 200, 400, 60);
    FakeTextOptions paragraphs;
    paragraphs.formatRuns = {11};
    FakeNode& para =
        block.add(controltype::Text, L"").rect(0, 200, 400, 32).text(L"First para\nSecond para", paragraphs);
    block.add(controltype::Text, L"other").rect(0, 240, 40, 16);
    EXPECT_EQ(Make(para)->GetSpokenName({10, 220}, walker(), cache(), nullptr, nullptr), L"Second para");

    // A run of object replacement characters: the name.
    FakeNode& objects = fake->root().add(controltype::Group, L"o").rect(0, 300, 400, 20);
    FakeNode& obj = objects.add(controltype::Text, L"Picture").rect(0, 300, 100, 16).text(L"\xFFFC\xFFFC");
    EXPECT_EQ(Make(obj)->GetSpokenName({4, 308}, walker(), cache(), nullptr, nullptr), L"Picture");

    // Reached from the pointer as another element's target, without a text pattern: nothing.
    OndixElementRef target = Make(fake->root().add(controltype::Text, L"Target"));
    target->fromPointer = true;
    EXPECT_EQ(target->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"");
    EXPECT_EQ(unchanged, 1);

    // Without a text pattern of its own, its child under the pointer is read instead.
    FakeNode& holder = fake->root().add(controltype::Text, L"holder").rect(500, 0, 200, 40);
    holder.add(controltype::Button, L"inside").rect(500, 0, 50, 20);
    ElementPtr child = Make(holder)->GetTargetElement({510, 10}, walker(), cache());
    ASSERT_TRUE(child);
    EXPECT_EQ(child->cachedName().value(), L"inside");
}

TEST_F(ElementTest, PanesAndTheirTargets) {
    FakeNode& pane = fake->root().add(controltype::Pane, L"Canvas").rect(0, 0, 300, 300).focusable();
    FakeNode& group = pane.add(controltype::Group, L"").rect(10, 10, 200, 200);
    FakeNode& doc = group.add(controltype::Document, L"").rect(10, 10, 200, 200);
    doc.add(controltype::Group, L"").rect(20, 20, 50, 50);
    FakeNode& button = group.add(controltype::Button, L"Go").rect(100, 100, 50, 50);
    OndixElementRef element = Make(pane);
    // Groups and documents are never the target.
    EXPECT_EQ(element->GetTargetElement({30, 30}, walker(), cache()), nullptr);
    ElementPtr hit = element->GetTargetElement({110, 110}, walker(), cache());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->cachedName().value(), L"Go");
    (void)button;
    // A pane with children reads nothing; without children its name, and asks for recognition.
    EXPECT_EQ(element->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"");
    EXPECT_FALSE(element->recogniseImage);
    FakeNode& leaf = fake->root().add(controltype::Pane, L"Picture").rect(400, 0, 100, 100);
    OndixElementRef leafPane = Make(leaf);
    EXPECT_EQ(leafPane->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"Picture");
    EXPECT_TRUE(leafPane->recogniseImage);

    // A lookup pane searches from itself on through its next siblings.
    FakeNode& host = fake->root().add(controltype::Pane, L"").className(L"EXCEL6").rect(600, 0, 100, 100);
    fake->root().add(controltype::Button, L"Cell A1").rect(600, 0, 50, 20);
    ElementPtr found = Make(host)->GetTargetElement({610, 10}, walker(), cache());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cachedName().value(), L"Cell A1");
}

TEST_F(ElementTest, TextPatternLinesOfEditsTerminalsAndWpfViews) {
    // An edit: the line under the pointer; a line that starts with an embedded object is empty and
    // counts as not read.
    FakeNode& edit = fake->root().add(controltype::Edit, L"").className(L"X").rect(0, 0, 300, 48)
                         .text(L"alpha\n\xFFFCpicture\nalpha");
    OndixElementRef element = Make(edit);
    int unchanged = -1;
    EXPECT_EQ(element->GetLineAtPoint({4, 4}, &unchanged), L"alpha\n");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(element->GetLineAtPoint({4, 20}, &unchanged), L"");
    EXPECT_EQ(element->GetLineAtPoint({12, 20}, &unchanged), L"");
    EXPECT_EQ(unchanged, 1);

    // A terminal: unchanged on the same line, changed on another line with the same text.
    FakeNode& terminal = fake->root().add(controltype::Text, L"").className(L"TermControl").rect(400, 0, 300, 48)
                             .text(L"$ ls\nfile\n$ ls");
    OndixElementRef term = Make(terminal);
    EXPECT_EQ(term->GetLineAtPoint({404, 4}, &unchanged), L"$ ls\n");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(term->GetLineAtPoint({412, 4}, &unchanged), L"$ ls\n");
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(term->GetLineAtPoint({404, 36}, &unchanged), L"$ ls");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(term->GetSpokenRole(), L"");
    EXPECT_FALSE(term->readHelpText);

    // A WPF view: one visible range per line.
    FakeTextOptions perLine;
    perLine.visibleRangePerLine = true;
    FakeNode& wpf = fake->root().add(controltype::Edit, L"").className(L"WpfTextView").rect(0, 100, 300, 48)
                        .text(L"one\ntwo\nthree", perLine);
    OndixElementRef view = Make(wpf);
    EXPECT_EQ(view->GetLineAtPoint({4, 120}, &unchanged), L"two\n");
    EXPECT_EQ(view->GetLineAtPoint({8, 120}, &unchanged), L"two\n");
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(view->GetSpokenName({}, walker(), cache(), &unchanged, nullptr), L"");
}

TEST_F(ElementTest, ComboBoxAndSliderValues) {
    FakeNode& combo = fake->root().add(controltype::ComboBox, L"Size").selectionContainer();
    combo.add(controltype::ListItem, L"Large").selectionItem(true);
    combo.add(controltype::ListItem, L"Small").selectionItem(false);
    combo.add(controltype::ListItem, L"Bold").selectionItem(true);
    EXPECT_EQ(Make(combo)->GetValue(), L"Large, Bold");
    combo.value(L"12 pt");
    EXPECT_EQ(Make(combo)->GetValue(), L"12 pt");

    struct Case {
        double value;
        const wchar_t* text;
    } cases[] = {{42.5, L"42.5"}, {100, L"100"}, {0.0001, L"0.0001"}, {1e-05, L"1e-05"}, {1234567, L"1.23457e+06"}};
    for (const Case& c : cases) {
        FakeNode& slider = fake->root().add(controltype::Slider, L"Volume").rangeValue(c.value);
        EXPECT_EQ(Make(slider)->GetValue(), c.text);
    }
    FakeNode& bare = fake->root().add(controltype::Slider, L"Bare");
    EXPECT_EQ(Make(bare)->GetValue(), L"");
}
