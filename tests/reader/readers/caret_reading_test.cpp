// The caret reader: caret moves and typing in the editor, shown with the caret mark and spoken as
// the element reports them; the text-queue message and a failing element.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "features/controller/ScreenFeatureController.h"
#include "features/largertext/OndixLargerText.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class CaretReadingTest : public ReaderTest {
protected:
    // Moves the editor's caret, raises the caret event and waits for the spoken reading.
    std::string MoveCaretAndHear(int offset) {
        const std::size_t count = SpokenCount();
        platform::FakeNode& editor = desktop().node(L"editor.text");
        editor.setCaret(offset);
        desktop().raiseAutomationEvent(editor, platform::eventid::TextSelectionChanged);
        return Narrow(NextReading(count));
    }
    int ShownCaret() {
        platform::CriticalSectionLock guard(largerTextContentLock);
        return controller->largerText.load()->caretPos;
    }
};

TEST_F(CaretReadingTest, CaretMovesSpeakTheLineOrCharacterAndMarkTheCaret) {
    StartReader();
    EXPECT_EQ(MoveCaretAndHear(19), "Second line\n");  // to the next line: the line
    EXPECT_THAT(Narrow(ShownText()), ::testing::StartsWith("Second line\n"));
    EXPECT_EQ(ShownCaret(), 0);
    EXPECT_EQ(MoveCaretAndHear(20), "e");  // one character on: the character that follows the caret
    EXPECT_THAT(Narrow(ShownText()), ::testing::StartsWith("Second line\n"));
    EXPECT_EQ(ShownCaret(), 1);
}

// A key typed is read once, however its text change is told: twice at once (the second finds the
// first still queued), or once more after it was read (the caret and line unchanged). A caret move
// after them is the next reading: a doubled reading would come before it, through the same queue.
TEST_F(CaretReadingTest, TypingIsReadAtMostOncePerEvent) {
    StartReader();
    platform::FakeNode& editor = desktop().node(L"editor.text");
    // The reader follows the editor's caret at the start of its text before the key is typed.
    EXPECT_EQ(MoveCaretAndHear(0), "First line of text\n");
    const std::size_t count = SpokenCount();
    editor.setText(std::wstring(L"X") + platform::fixtures::kEditorText);
    editor.setCaret(1);
    desktop().raiseAutomationEvent(editor, platform::eventid::TextChanged);
    desktop().raiseAutomationEvent(editor, platform::eventid::TextChanged);
    const std::string reading = Narrow(NextReading(count));
    // The key typed reads as a caret move within the line: the character that now follows the caret.
    EXPECT_EQ(reading, "F");
    EXPECT_THAT(Narrow(ShownText()), ::testing::StartsWith("XFirst line"));
    EXPECT_EQ(ShownCaret(), 1);
    // The same change told again once the reader is idle, so that it is read on its own.
    desktop().waitForEvents();
    ScreenFeatureController& c = *controller;
    const auto idle = [&] {
        std::unique_lock<platform::CriticalSection> gate(c.textQueueGate, std::try_to_lock);
        if (!gate.owns_lock()) return false;
        platform::CriticalSectionLock queue(c.textQueueLock);
        return c.textQueue.empty();
    };
    ASSERT_TRUE(PumpUntil(idle));
    desktop().raiseAutomationEvent(editor, platform::eventid::TextChanged);
    desktop().waitForEvents();
    ASSERT_TRUE(PumpUntil(idle));
    EXPECT_EQ(MoveCaretAndHear(20), "Second line\n");
    const auto spoken = Spoken();
    ASSERT_EQ(spoken.size(), count + 2) << "read again: " << Narrow(spoken[count + 1]);
}

// The caret a focus move brings is said by the focus reading; a key typed as the focus arrives
// changes the text first, and its caret move is read all the same.
TEST_F(CaretReadingTest, KeyTypedAsTheFocusArrivesIsRead) {
    ScreenFeatureController& c = StartReader();
    FocusAndHear(L"list.report");
    const std::size_t count = SpokenCount();
    platform::FakeNode& editor = desktop().node(L"editor.text");
    {
        // Focus, typing and caret within one moment: the text reader sees them together.
        std::lock_guard<platform::CriticalSection> gate(c.textQueueGate);
        desktop().setFocus(&editor);
        desktop().waitForEvents();
        editor.setText(std::wstring(L"X") + platform::fixtures::kEditorText);
        editor.setCaret(1);
        desktop().raiseAutomationEvent(editor, platform::eventid::TextChanged);
        desktop().raiseAutomationEvent(editor, platform::eventid::TextSelectionChanged);
        desktop().waitForEvents();
    }
    // The focus reading and the caret's.
    EXPECT_TRUE(PumpUntil([&] { return SpokenCount() >= count + 2; })) << SpokenCount() - count;
}

// An application that tells its text change before it moves its caret past the inserted text (and a
// caret event read late, when the next key's text is already there): the reading finds the caret
// still before the typed text and says nothing; the caret's move then is read.
TEST_F(CaretReadingTest, TypedTextAheadOfItsCaretMoveIsNotReadAsTheCharacterAfterTheCaret) {
    StartReader();
    platform::FakeNode& editor = desktop().node(L"editor.text");
    for (platform::EventId event : {platform::eventid::TextChanged, platform::eventid::TextSelectionChanged}) {
        editor.setText(platform::fixtures::kEditorText);
        EXPECT_FALSE(MoveCaretAndHear(3).empty()) << event;
        const std::size_t count = SpokenCount();
        const std::wstring typed = L"FirXst line";
        editor.setText(typed + (platform::fixtures::kEditorText + 10));
        desktop().raiseAutomationEvent(editor, event);
        ASSERT_TRUE(PumpUntil([&] { return ShownText().rfind(typed, 0) == 0; })) << Narrow(ShownText());
        editor.setCaret(4);
        desktop().raiseAutomationEvent(editor, platform::eventid::TextSelectionChanged);
        EXPECT_EQ(Narrow(NextReading(count)), "s") << event;
    }
}

// A text that takes the focus without telling its caret: the focus move reads the caret all the same,
// so the caret's first move within the line speaks the character, not the line.
TEST_F(CaretReadingTest, CaretOfATextTakingTheFocusIsKnownWithoutItsEvent) {
    StartReader();
    FocusAndHear(L"list.report");
    FocusAndHear(L"editor.text");
    ASSERT_TRUE(PumpUntil([&] { return ShownText().find(L"First line") != std::wstring::npos; }))
        << Narrow(ShownText());
    // Past the moment in which a caret event still counts as the one the focus brought.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(MoveCaretAndHear(1), "i");
}

// A text that answers no caret while its caret events go on telling the caret's new offset: each
// move is read where the event told it. Where the text answers its caret, that answer wins over an
// offset told by an older event.
TEST_F(CaretReadingTest, CaretToldByItsEventIsReadWhileTheTextAnswersNone) {
    StartReader();
    platform::FakeNode& editor = desktop().node(L"editor.text");
    struct Step {
        bool answers;  // the text answers its caret
        int caret;     // where the caret stands
        int told;      // the offset the event tells
        std::string heard;
    };
    const Step steps[] = {
        {false, 19, 19, "Second line\n"},  // to the next line: the line
        {false, 20, 20, "e"},              // one character on: the character passed
        {false, 21, 21, "c"},
        {true, 23, 3, "n"},                // the text's answer, not the event's
        {false, 22, 22, "o"},
    };
    for (const Step& step : steps) {
        const std::size_t count = SpokenCount();
        editor.hideCaret(!step.answers);
        editor.setCaret(step.caret);
        desktop().raiseCaretMoved(editor, step.told);
        EXPECT_EQ(Narrow(NextReading(count)), step.heard) << "caret at " << step.caret << ", told " << step.told;
        EXPECT_EQ(ShownCaret(), step.caret - 19);
    }
}

// A caret event whose sender could not be fetched with the reader's cache (a busy application):
// the reading asks the text itself, on that event and on the ones after it.
TEST_F(CaretReadingTest, CaretOfASenderFetchedWithoutTheCacheIsRead) {
    StartReader();
    desktop().failCalls(L"editor.text", "buildCache");
    EXPECT_EQ(MoveCaretAndHear(19), "Second line\n");
    EXPECT_EQ(MoveCaretAndHear(20), "e");
    EXPECT_EQ(ShownCaret(), 1);
}

}  // namespace

// Controls whose label is a child text answering a caret (GTK 4 gives its buttons and check boxes
// such a label): the focus move reads the control, and the label's caret is not taken for the
// caret the focus brings (it is not where the user types; looking for it costs round trips before
// the reading). A group's child text that holds the caret is still found.
TEST_F(CaretReadingTest, CaretOfAControlsOwnLabelIsNotTheCaretTheFocusBrings) {
    struct Case {
        platform::ControlTypeId type;
        const wchar_t* key;
        bool childIsCaretHolder;
    };
    const Case cases[] = {
        {platform::controltype::Button, L"labelled.button", false},
        {platform::controltype::CheckBox, L"labelled.check", false},
        {platform::controltype::RadioButton, L"labelled.radio", false},
        {platform::controltype::Group, L"labelled.group", true},
    };
    platform::FakeNode& editor = desktop().node(L"editor");
    int top = 200;
    for (const Case& c : cases) {
        platform::FakeNode& control =
            editor.add(c.type, L"Remember").key(c.key).rect(120, top, 200, 24).focusable();
        control.add(platform::controltype::Edit, L"")
            .key(std::wstring(c.key) + L".label")
            .rect(140, top + 2, 150, 20)
            .text(L"Label text of " + std::wstring(c.key));
        top += 30;
    }
    StartReader();
    for (const Case& c : cases) {
        FocusAndHear(L"list.report");
        const std::wstring heard = FocusAndHear(c.key);
        EXPECT_NE(heard.find(L"Remember"), std::wstring::npos) << Narrow(heard);
        const std::wstring label = L"Label text of " + std::wstring(c.key);
        // The caret the focus brings is looked for before the reading is queued: by the time the
        // reading is heard, the child was asked for its caret or not.
        const int asked = desktop().countCalls("Text.selection", std::wstring(c.key) + L".label");
        if (c.childIsCaretHolder) {
            EXPECT_GT(asked, 0) << Narrow(c.key);
        } else {
            EXPECT_EQ(asked, 0) << Narrow(c.key);
            EXPECT_EQ(ShownText().find(label), std::wstring::npos) << Narrow(c.key) << ": " << Narrow(ShownText());
        }
    }
}
