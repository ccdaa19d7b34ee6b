// The caret search through an edit's text pattern: what a caret move asks to speak, the caret line
// and the caret offset in it.
#include "element_test_env.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

struct CaretReading {
    std::wstring main;
    std::wstring secondary;
    int start = -9;
    int end = -9;
};

class CaretTextTest : public ElementTest {
protected:
    CaretReading Read(OndixElement& e) {
        CaretReading r;
        r.main = e.GetTextAtCaret(walker(), cache(), &r.secondary, &r.start, &r.end);
        return r;
    }
    const std::wstring blankLine = L"빈줄";  // untranslated: no catalog is loaded here
};

}  // namespace

TEST_F(CaretTextTest, EditorCaretMovesSpeakCharacterLineOrBlankLine) {
    fixtures::addEditor(*fake);
    FakeNode& text = fake->node(L"editor.text");
    fake->setFocus(&text, false);
    OndixElementRef editor = Make(text);

    text.setCaret(2);
    CaretReading first = Read(*editor);
    EXPECT_EQ(first.secondary, L"First line of text\n");  // a new line: the whole line
    EXPECT_EQ(first.main, L"First line of text\n ");
    EXPECT_EQ(first.start, 2);
    EXPECT_EQ(first.end, 2);

    text.setCaret(3);
    CaretReading within = Read(*editor);
    EXPECT_EQ(within.secondary, L"s");  // the same line: the character after the caret
    EXPECT_EQ(within.start, 3);

    text.setCaret(21);
    CaretReading next = Read(*editor);
    EXPECT_EQ(next.secondary, L"Second line\n");
    EXPECT_EQ(next.start, 2);

    text.setCaret(31);  // the empty third line
    CaretReading empty = Read(*editor);
    EXPECT_EQ(empty.secondary, blankLine);
    EXPECT_EQ(empty.start, 0);
    EXPECT_EQ(empty.end, 0);
    EXPECT_EQ(editor->lastCaretText, empty.main);

    // The end of the last line, after a move within it: nothing to speak.
    const int end = static_cast<int>(std::wstring(fixtures::kEditorText).size());
    text.setCaret(end - 1);
    Read(*editor);
    text.setCaret(end);
    CaretReading atEnd = Read(*editor);
    EXPECT_EQ(atEnd.secondary, L"");
    EXPECT_EQ(atEnd.main, L"Fourth line after an empty one ");
    EXPECT_EQ(atEnd.start, end - 32);
}

TEST_F(CaretTextTest, SingleLineEditToItsEndSpeaksNothing) {
    FakeTextOptions options;
    options.pattern2 = true;
    FakeNode& edit = fake->root().add(controltype::Edit, L"Name").rect(10, 10, 200, 16).focusable().text(L"abc", options);
    fake->setFocus(&edit, false);
    OndixElementRef element = Make(edit);
    edit.setCaret(2);
    EXPECT_EQ(Read(*element).secondary, L"abc");
    edit.setCaret(3);
    CaretReading r = Read(*element);
    EXPECT_EQ(r.main, L"abc ");
    EXPECT_EQ(r.secondary, L"");
    EXPECT_EQ(r.start, 3);
    EXPECT_EQ(r.end, 3);
}

TEST_F(CaretTextTest, DocumentOfOneObjectIsABlankLine) {
    FakeTextOptions options;
    options.pattern2 = true;
    FakeNode& edit =
        fake->root().add(controltype::Edit, L"").rect(10, 10, 200, 16).focusable().text(L"\xFFFC", options);
    fake->setFocus(&edit, false);
    OndixElementRef element = Make(edit);
    CaretReading r = Read(*element);
    EXPECT_EQ(r.secondary, blankLine);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.main, L" ");
}

TEST_F(CaretTextTest, CaretOnlyInAChildEditAndNeverBeyondTheElement) {
    FakeTextOptions options;
    options.pattern2 = true;
    FakeNode& group = fake->root().add(controltype::Group, L"Search").rect(0, 0, 400, 40);
    FakeNode& edit = group.add(controltype::Edit, L"Query").rect(10, 10, 200, 16).focusable().text(L"cats", options);
    fake->setFocus(&edit, false);
    edit.setCaret(1);
    OndixElementRef element = Make(group);
    CaretReading r = Read(*element);
    EXPECT_EQ(r.main, L"cats ");
    EXPECT_EQ(r.secondary, L"cats");
    EXPECT_EQ(r.start, 1);

    // A group whose subtree has no text finds nothing, though a sibling after it has a caret.
    FakeNode& empty = fake->root().add(controltype::Group, L"Empty").value(L"");
    empty.add(controltype::Button, L"Go");
    fake->root().add(controltype::Edit, L"Other").rect(0, 50, 100, 16).text(L"other", options);
    OndixElementRef nothing = Make(empty);
    CaretReading none = Read(*nothing);
    EXPECT_EQ(none.main, L"");
    EXPECT_EQ(none.secondary, L"");
    EXPECT_EQ(none.start, -9);  // an empty value leaves the offsets alone
}

TEST_F(CaretTextTest, EditWithoutCaretReadsItsValueWithoutCaret) {
    FakeNode& edit = fake->root().add(controltype::Edit, L"Amount").value(L"42");
    OndixElementRef element = Make(edit);
    CaretReading r = Read(*element);
    EXPECT_EQ(r.main, L"42");
    EXPECT_EQ(r.start, -1);
    EXPECT_EQ(r.end, -1);
    EXPECT_EQ(element->GetSpokenValue(walker(), cache()), L"42");
    // The edit's value is its name and value.
    EXPECT_EQ(element->GetValue(), L"Amount : 42");
    fake->root().child(0).value(L"");
    EXPECT_EQ(element->GetValue(), L"Amount");
    FakeNode& nameless = fake->root().add(controltype::Edit, L"").value(L"7");
    EXPECT_EQ(Make(nameless)->GetValue(), L"7");
}

// A caret range with an empty rectangle: the caret point comes from the legacy caret of the
// element's top-level window.
TEST_F(CaretTextTest, EmptyCaretRectangleUsesTheWindowsLegacyCaret) {
    FakeTextOptions options;
    options.pattern2 = true;
    options.degenerateRangeHasRectangle = true;
    FakeNode& window = fake->root().add(controltype::Window, L"Form").window(0x8001).rect(0, 0, 400, 200);
    FakeNode& edit = window.add(controltype::Edit, L"Line").window(0x8002).rect(10, 10, 300, 32).focusable()
                         .text(L"first\nsecond", options);
    fake->setFocus(&edit, false);
    OndixElementRef element = Make(edit);
    edit.setCaret(7);
    EXPECT_EQ(Read(*element).secondary, L"second");
    fake->clearCalls();
    edit.setCaret(8);
    CaretReading r = Read(*element);
    EXPECT_EQ(r.secondary, L"c");
    EXPECT_EQ(r.start, 2);
    EXPECT_GT(fake->countCalls("legacyFromWindow"), 0);
}
