// The classic edit windows on scripted edit windows: the caret line and what a caret move asks to
// speak, the line under the pointer (also past 65,535 characters), and the rich edit's line.
#include "element_test_env.h"
#include "platform/automation/edit_window.h"
#include "platform/fake/fake_edit_window.h"

using namespace platform;
using elementtest::ElementTest;

namespace {

// Shared by the scripted window and the automation node, so reads on the element reach the
// scripted text.
constexpr NativeWindowHandle kEditWindow = 0x9001;

class ClassicEditTest : public ElementTest {
protected:
    ClassicEditTest() : edits(std::make_shared<FakeEditWindows>()) {
        setEditWindows(edits);
        FakeEditWindows::Window window;
        window.text = L"First line\r\nabcdef\r\n\r\nlast";
        // Equal to the node's left and top, so the tests build screen points as this origin plus 8
        // per column and 16 per line.
        window.clientOrigin = {100, 200};
        edits->addWindow(kEditWindow, window);
        node = &fake->root().add(controltype::Edit, L"Notes").className(L"Edit").window(kEditWindow)
                    .rect(100, 200, 400, 300);
    }
    // Runs before the base destructor, so the edit windows are uninstalled while the fake desktop
    // is still in place.
    ~ClassicEditTest() override { setEditWindows(nullptr); }

    // Clears the secondary text first, so what it holds afterwards belongs to this call. The
    // column is not reset, so a caller's starting value shows whether it was written.
    std::wstring Caret(OndixElement& e, std::wstring& secondary, int& column) {
        secondary.clear();
        return e.GetTextAtCaret(walker(), cache(), &secondary, &column, nullptr);
    }

    std::shared_ptr<FakeEditWindows> edits;
    FakeNode* node = nullptr;
};

}  // namespace

TEST_F(ClassicEditTest, CaretMovesSpeakLineCharacterNothingOrBlankLine) {
    OndixElementRef edit = Make(*node);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetSpokenName({}, walker(), cache(), nullptr, nullptr), L"");
    EXPECT_EQ(edit->GetSpokenRole(), L"");
    std::wstring secondary;
    int column = -9;

    edits->setSelectionStart(kEditWindow, 12 + 3);  // column 3 of "abcdef"
    EXPECT_EQ(Caret(*edit, secondary, column), L"abcdef ");
    EXPECT_EQ(secondary, L"abcdef ");  // another line: the whole line
    EXPECT_EQ(column, 3);

    edits->setSelectionStart(kEditWindow, 12 + 4);
    Caret(*edit, secondary, column);
    EXPECT_EQ(secondary, L"e");  // the same line: the character after the caret
    EXPECT_EQ(column, 4);

    Caret(*edit, secondary, column);
    EXPECT_EQ(secondary, L"");  // nothing moved

    // Offset 18 is the line break after "f"; in the line as read, "abcdef ", column 6 is the blank
    // that stands for it.
    edits->setSelectionStart(kEditWindow, 12 + 6);
    Caret(*edit, secondary, column);
    EXPECT_EQ(secondary, L" ");  // at the end of the line: the trailing blank

    edits->setSelectionStart(kEditWindow, 20);  // the empty third line
    EXPECT_EQ(Caret(*edit, secondary, column), L" ");
    EXPECT_EQ(secondary, L"빈줄");
    EXPECT_EQ(edit->lastCaretLine, 2);
}

TEST_F(ClassicEditTest, PointerLineAndItsUnchangedRule) {
    OndixElementRef edit = Make(*node);
    int unchanged = -1;
    EXPECT_EQ(edit->GetLineAtPoint({100 + 2 * 8, 200 + 16 + 4}, &unchanged), L"abcdef ");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(edit->GetLineAtPoint({100 + 5 * 8, 200 + 16 + 4}, &unchanged), L"abcdef ");
    EXPECT_EQ(unchanged, 1);
    EXPECT_EQ(edit->GetLineAtPoint({100, 200 + 4}, &unchanged), L"First line ");
    EXPECT_EQ(unchanged, 0);
}

TEST_F(ClassicEditTest, LongTextsReadTheRightLine) {
    // 70,000 characters: 7,000 lines of nine digits and a line break.
    std::wstring text;
    // Nine digits and the break make 10 characters, so line n starts at 10 * n.
    for (int i = 0; i < 7000; ++i) {
        wchar_t line[16];
        std::swprintf(line, 16, L"%09d\n", i);
        text += line;
    }
    edits->setText(kEditWindow, text);
    OndixElementRef edit = Make(*node);
    // Line 6,800 starts at 68,000, past 65,535.
    EXPECT_EQ(edit->GetLineAtPoint({100 + 8, 200 + 6800 * 16 + 2}, nullptr), L"000006800 ");
    edits->setSelectionStart(kEditWindow, 68000 + 4);
    std::wstring secondary;
    int column = 0;
    EXPECT_EQ(Caret(*edit, secondary, column), L"000006800 ");
    EXPECT_EQ(column, 4);
}

TEST_F(ClassicEditTest, WithoutAnAnsweringEditWindowNothingIsRead) {
    setEditWindows(makeSystemEditWindows());  // as on X11
    OndixElementRef edit = Make(*node);
    std::wstring secondary;
    int column = -9, unchanged = -1;
    EXPECT_EQ(Caret(*edit, secondary, column), L"");
    EXPECT_EQ(secondary, L"");
    EXPECT_EQ(column, -9);
    EXPECT_EQ(edit->lastCaretLine, -1);
    EXPECT_EQ(edit->GetLineAtPoint({120, 220}, &unchanged), L"");
    // The second empty read matches the first, so it counts as unchanged.
    EXPECT_EQ(edit->GetLineAtPoint({120, 220}, &unchanged), L"");
    EXPECT_EQ(unchanged, 1);
}

TEST_F(ClassicEditTest, RichEditReadsItsValueOrTheLegacyNameUnderThePointer) {
    FakeNode& rich = fake->root().add(controltype::Edit, L"Doc").className(L"RICHEDIT50W").window(0x9002)
                         .rect(600, 0, 200, 100).value(L"whole text");
    OndixElementRef withValue = Make(rich);
    EXPECT_EQ(withValue->GetLineAtPoint({610, 10}, nullptr), L"whole text");

    // With no value and no window, the text comes from the child under the pointer. Both points
    // lie in its 200 by 20 rectangle, so the second read is unchanged.
    FakeNode& pane = fake->root().add(controltype::Pane, L"").className(L"RICHEDIT50W").rect(0, 600, 200, 100);
    pane.add(controltype::Text, L"Paragraph one").rect(0, 600, 200, 20);
    OndixElementRef noValue = Make(pane);
    int unchanged = -1;
    EXPECT_EQ(noValue->GetLineAtPoint({10, 610}, &unchanged), L"Paragraph one");
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(noValue->GetLineAtPoint({150, 615}, &unchanged), L"Paragraph one");
    EXPECT_EQ(unchanged, 1);
}
