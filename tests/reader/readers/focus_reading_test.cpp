// The focus reader: what focus, selection and value changes of the fake applications say, in
// speech and in the larger-text window, and that the speech reaches the audio device.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/fake/fake_screen_capture.h"
#include "reader/elements/ElementFactory.h"
#include "reader/readers/ReaderEventHandlers.h"
#include "reader_test_base.h"

using featurestest::PumpUntil;
using readertest::ReaderTest;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TEST_F(ReaderTest, ModalDialogIsToldOnceThenOnlyTheButtons) {
    ScreenFeatureController& c = StartReader();
    const std::size_t played = alsa.played().size();
    const std::string first = Narrow(FocusAndHear(L"dialog.save"));
    EXPECT_THAT(first, StartsWith("Save changes?, "));  // the new window's name and role
    EXPECT_THAT(first, HasSubstr("Save the changes to the document before closing?, "));
    EXPECT_THAT(first, EndsWith("Save, button, Alt+S"));
    // The reading reaches the device as audio.
    EXPECT_TRUE(PumpUntil([&] { return alsa.played().size() > played; }, std::chrono::seconds(30)));
    EXPECT_EQ(ShownText(), L"Save");
    EXPECT_EQ(ShownSecondary(), L"Alt+S");

    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.cancel")), "Cancel, button, Return to the document");
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.help")), "Help, button, unavailable, Alt+H");
    (void)c;
}

// A window that could not be found for one focus (an application slow to answer) is not taken for a
// new window at the next focus in it: its name is not told again.
TEST_F(ReaderTest, AFailedWindowLookupDoesNotTellTheSameWindowAgain) {
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"dialog.save")), StartsWith("Save changes?, "));
    desktop().failCalls(L"dialog.cancel", "parent");
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.cancel")), "Cancel, button, Return to the document");
    desktop().clearFailures();
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.help")), "Help, button, unavailable, Alt+H");
}

// An application too busy to answer when the focus event came leaves the element's kept name or
// role unread: the reading asks again and still says them.
TEST_F(ReaderTest, ANameOrRoleUnreadWhenTheEventCameIsAskedAgain) {
    StartReader();
    const std::string dialog = "Save changes?, window, Save the changes to the document before closing?, ";
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.help")), dialog + "Help, button, unavailable, Alt+H");
    desktop().failCalls(L"dialog.cancel", "cachedProperty", platform::property::LocalizedControlType);
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.cancel")), "Cancel, button, Return to the document");
    desktop().clearFailures();
    desktop().failCalls(L"dialog.save", "cachedProperty", platform::property::Name);
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.save")), "Save, button, Alt+S");
}

// A focus event for the element already read is nothing new, unless another window was the
// foreground in between: the focus left it (for a program that told no focus of its own) and came
// back, and the return is read.
TEST_F(ReaderTest, TheFocusComingBackFromAnotherWindowIsReadAgain) {
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"list.notes")), HasSubstr("notes.txt"));
    const std::size_t before = SpokenCount();
    desktop().raiseFocusChanged(desktop().node(L"list.notes"));
    desktop().waitForEvents();
    featurestest::Pump();
    EXPECT_EQ(SpokenCount(), before) << "a repeated focus event";

    NoteForegroundChange();
    desktop().raiseFocusChanged(desktop().node(L"list.notes"));
    EXPECT_THAT(Narrow(NextReading(before)), StartsWith("notes.txt"));
    // Once read, a repeat is nothing new again.
    desktop().raiseFocusChanged(desktop().node(L"list.notes"));
    desktop().waitForEvents();
    featurestest::Pump();
    EXPECT_EQ(SpokenCount(), before + 1);
}

TEST_F(ReaderTest, TenQueuedFocusChangesAreReadOnce) {
    ScreenFeatureController& c = StartReader();
    const std::size_t before = SpokenCount();
    const wchar_t* keys[] = {L"list.report", L"list.notes", L"list.photo"};
    {
        // Hold the reader's gate while the changes queue up.
        std::lock_guard<platform::CriticalSection> gate(c.eventQueueGate);
        for (int i = 0; i < 10; ++i) {
            desktop().setFocus(&desktop().node(keys[i % 3]));
            desktop().waitForEvents();
        }
        platform::CriticalSectionLock lock(c.eventQueueLock);
        EXPECT_EQ(c.eventQueue.size(), 10u);
    }
    const std::string reading = Narrow(NextReading(before));
    EXPECT_THAT(reading, HasSubstr("report.txt"));  // the tenth change
    EXPECT_THAT(reading, HasSubstr("Documents"));   // the list's context, told once
    ASSERT_TRUE(PumpUntil([&] {
        platform::CriticalSectionLock lock(c.eventQueueLock);
        return c.eventQueue.empty();
    }));
    featurestest::Pump();
    EXPECT_EQ(SpokenCount(), before + 1);

    // Another item of the same list: no context again.
    const std::string next = Narrow(FocusAndHear(L"list.notes"));
    EXPECT_THAT(next, StartsWith("notes.txt"));
}

// An entry queued while the reading of the last focus change is composed. A focus change
// overtakes that reading (a browser focuses its page, then the page's first link, a moment apart):
// the older reading is not said, and the newer one is read as the first in the window, with the
// window and its texts. A state change of the focused element does not: it is read after it.
struct QueuedMeanwhile {
    const wchar_t* element;
    std::int32_t kind;
    std::vector<const char*> endings;  // of the readings, in order; each starts after the last
};

class ReadingOvertaken : public ReaderTest, public ::testing::WithParamInterface<QueuedMeanwhile> {};

TEST_P(ReadingOvertaken, OnlyByAFocusChange) {
    const QueuedMeanwhile& meanwhile = GetParam();
    ScreenFeatureController& c = StartReader();
    const platform::ElementPtr newer =
        desktop().elementFor(desktop().node(meanwhile.element), c.GetAutomationObjects().cacheRequest.get());
    const std::size_t before = SpokenCount();
    desktop().holdCalls(L"dialog.save", "currentProperty", platform::property::IsEnabled, std::chrono::seconds(30));
    desktop().setFocus(&desktop().node(L"dialog.save"));
    ASSERT_TRUE(desktop().waitForHeldCall(std::chrono::seconds(10)));
    c.PushEventQueue(newer, meanwhile.kind);
    desktop().releaseCalls();

    for (std::size_t i = 0; i < meanwhile.endings.size(); ++i) {
        const std::string reading = Narrow(NextReading(before + i));
        if (i == 0) {
            EXPECT_THAT(reading, StartsWith("Save changes?, "));
            EXPECT_THAT(reading, HasSubstr("Save the changes to the document before closing?, "));
        }
        EXPECT_THAT(reading, EndsWith(meanwhile.endings[i]));
    }
    const std::size_t heard = before + meanwhile.endings.size();
    EXPECT_FALSE(PumpUntil([&] { return SpokenCount() > heard; }, std::chrono::milliseconds(500)))
        << Narrow(Spoken().back());
}

INSTANTIATE_TEST_SUITE_P(
    FocusReading, ReadingOvertaken,
    ::testing::Values(QueuedMeanwhile{L"dialog.cancel", 2, {"Cancel, button, Return to the document"}},
                      QueuedMeanwhile{L"dialog.save", 18, {"Save, button, Alt+S", "Save, button, Alt+S"}}));

TEST_F(ReaderTest, TreeLevelComesFirstWhenItChangesInTheSameTree) {
    StartReader();
    const std::string home = Narrow(FocusAndHear(L"tree.home"));
    EXPECT_THAT(home, EndsWith("level 0"));  // the first item of this tree: level last
    const std::string documents = Narrow(FocusAndHear(L"tree.documents"));
    EXPECT_THAT(documents, StartsWith("level 1, Documents"));
    const std::string music = Narrow(FocusAndHear(L"tree.music"));
    EXPECT_THAT(music, StartsWith("Music"));
    EXPECT_THAT(music, EndsWith("level 1"));
    EXPECT_THAT(Narrow(ShownSecondary()), HasSubstr("level 1"));
}

// A row that cannot tell whether it has the focus is read by its focus event, not as the tree that
// holds it (the focus the desktop names for it): one too busy to answer in time (a tree of thousands
// of rows refreshing itself on a loaded machine) is read itself; one gone already (a row the tree made
// anew) is read as the row that took its place, whose focus event follows.
TEST_F(ReaderTest, ARowThatCannotTellItsFocusIsNotReadAsItsTree) {
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"tree.home")), HasSubstr("Home"));
    // The desktop's focus, as the application answers it, is the tree.
    desktop().setFocus(&desktop().node(L"tree"), false);
    std::size_t before = SpokenCount();
    desktop().failCalls(L"tree.music", "currentProperty", platform::property::HasKeyboardFocus, -1,
                        platform::CallError::Timeout);
    desktop().raiseFocusChanged(desktop().node(L"tree.music"));
    EXPECT_THAT(Narrow(NextReading(before)), HasSubstr("Music, tree item"));

    desktop().clearFailures();
    before = SpokenCount();
    desktop().failCalls(L"tree.system", "currentProperty", platform::property::HasKeyboardFocus, -1,
                        platform::CallError::ElementNotAvailable);
    desktop().raiseFocusChanged(desktop().node(L"tree.system"));
    desktop().waitForEvents();
    desktop().setFocus(&desktop().node(L"tree.letters"));
    EXPECT_THAT(Narrow(NextReading(before)), HasSubstr("Letters, tree item"));
}

// A control whose states do not show the focus yet as its gain comes, in an application that then
// answers no lookup of its focus in time (busy right after telling the gain, on a loaded machine),
// is read by its focus event, not dropped.
TEST_F(ReaderTest, AGainWhoseFocusCannotBeLookedUpInTimeIsRead) {
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"dialog.save")), HasSubstr("Save, button"));
    const std::size_t before = SpokenCount();
    desktop().failCalls(L"", "focusedElement", -1, -1, platform::CallError::Timeout);
    desktop().raiseFocusChanged(desktop().node(L"dialog.dontAsk"));
    EXPECT_THAT(Narrow(NextReading(before)), HasSubstr("Do not ask again, check box"));
}

TEST_F(ReaderTest, SliderIsReadByLabelAndValueThenByValue) {
    platform::FakeNode& window = desktop().node(L"dialog");
    platform::FakeNode& slider =
        window.add(platform::controltype::Slider, L"Volume").key(L"dialog.volume").rect(420, 490, 200, 20);
    slider.focusable().rangeValue(30);
    StartReader();
    const std::string first = Narrow(FocusAndHear(L"dialog.volume"));
    EXPECT_THAT(first, HasSubstr("Volume : 30"));
    const std::size_t count = SpokenCount();
    desktop().changeProperty(slider, platform::property::RangeValueValue, 40.0);
    EXPECT_EQ(Narrow(NextReading(count)), "40");
    // The same value told again (a toolkit that tells one change by two events, delivered apart) is
    // not read again; the next change is.
    desktop().raisePropertyChanged(slider, platform::property::RangeValueValue, 40.0);
    EXPECT_FALSE(PumpUntil([&] { return SpokenCount() > count + 1; }, std::chrono::milliseconds(500)))
        << Narrow(Spoken().back());
    desktop().changeProperty(slider, platform::property::RangeValueValue, 50.0);
    EXPECT_EQ(Narrow(NextReading(count + 1)), "50");
}

TEST_F(ReaderTest, ListRowIsNamedByItsChildLabel) {
    platform::FakeNode& list = desktop().node(L"list");
    platform::FakeNode& row = list.add(platform::controltype::ListItem).key(L"list.unnamed").rect(700, 300, 300, 20);
    row.focusable().selectionItem(false);
    row.add(platform::controltype::Text, L"budget.ods").key(L"list.unnamed.label").rect(700, 300, 300, 20);
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"list.unnamed")), HasSubstr("budget.ods"));
    EXPECT_EQ(ShownText(), L"budget.ods");
}

// An object selected in the focused document without a focus gain of its own (a slide's shape that
// Tab chooses, told by the document's selection) is read.
TEST_F(ReaderTest, AnObjectSelectedInTheFocusedDocumentIsRead) {
    platform::FakeNode& slide = desktop()
                                    .node(L"editor")
                                    .add(platform::controltype::Document, L"Slide 1")
                                    .key(L"editor.slide")
                                    .rect(120, 150, 500, 300)
                                    .focusable();
    platform::FakeNode& shape =
        slide.add(platform::controltype::Image, L"Rectangle 1").key(L"editor.slide.shape").rect(200, 200, 100, 60);
    shape.selectionItem(false);
    StartReader();
    EXPECT_THAT(Narrow(FocusAndHear(L"editor.slide")), HasSubstr("Slide 1"));
    const std::size_t count = SpokenCount();
    shape.selectionItem(true);
    desktop().raiseAutomationEvent(shape, platform::eventid::ElementSelected);
    EXPECT_THAT(Narrow(NextReading(count)), StartsWith("Rectangle 1"));
}

TEST_F(ReaderTest, CheckBoxToggleSpeaksTheStateFirst) {
    StartReader();
    FocusAndHear(L"dialog.dontAsk");
    const std::size_t count = SpokenCount();
    platform::FakeNode& box = desktop().node(L"dialog.dontAsk");
    box.toggle(platform::ToggleState::On);
    desktop().raisePropertyChanged(box, platform::property::ToggleState, std::int32_t{1});
    const std::string reading = Narrow(NextReading(count));
    EXPECT_EQ(reading, "checked, Do not ask again, check box");  // the state first
}

}  // namespace

namespace {

// The voice-on notice is not cut off by the first focus reading (it is queued behind it); without
// the notice, and for the caret reader whatever it is, the reading stops what plays first. A text
// another speaker queues after the notice (a camera line, with callbacks of its own) is no notice:
// the first reading stops it and its speaker is told.
TEST_F(ReaderTest, FocusReadingKeepsTheVoiceOnNotice) {
    ScreenFeatureController& c = StartReader();
    enum class Before { KeptNotice, Nothing, TextAfterNotice };
    struct Case {
        const char* what;
        Before before;
        std::function<void()> raise;
        bool textStopped;
    };
    platform::FakeNode& editor = desktop().node(L"editor.text");
    const Case cases[] = {
        {"caret move", Before::KeptNotice, [&] {
             editor.setCaret(19);
             desktop().raiseAutomationEvent(editor, platform::eventid::TextSelectionChanged);
         }, true},
        {"focus, notice kept", Before::KeptNotice, [&] { desktop().setFocus(&desktop().node(L"dialog.cancel")); }, false},
        {"focus, no notice", Before::Nothing, [&] { desktop().setFocus(&desktop().node(L"dialog.save")); }, true},
        {"focus, a text spoken after the notice", Before::TextAfterNotice,
         [&] { desktop().setFocus(&desktop().node(L"dialog.dontAsk")); }, true},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        std::shared_ptr<std::atomic<bool>> stopped;
        // Long enough to be playing still when the reading comes on a loaded machine; a text that
        // ran out by itself all the same has nothing left to stop, and the case is tried again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            stopped = std::make_shared<std::atomic<bool>>(false);
            auto ended = std::make_shared<std::atomic<bool>>(false);
            if (row.before == Before::TextAfterNotice) {
                c.Speak(L"Voice on.");  // as switching the voice on does
                c.keepNotice = true;
            }
            c.SpeakWithCallbacks(L"Voice on. The reader speaks the control that takes the focus, the text at the "
                                 L"caret and what lies under the pointer, and this notice goes on for a while longer.",
                                 [ended] { *ended = true; }, {}, [stopped] { *stopped = true; });
            if (row.before != Before::TextAfterNotice) c.keepNotice = row.before == Before::KeptNotice;
            // The reading is told once the engine holds it (and has taken its callbacks): the next
            // case's text, queued after it, keeps its own.
            const std::size_t count = SpokenCount();
            row.raise();
            ASSERT_FALSE(NextReading(count).empty());
            if (!row.textStopped) break;
            // The stop is told on the reader's thread before the reading is queued; a stop also lets
            // the sound run out, which may be told first: a run-out waits a second for the stop.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            std::optional<std::chrono::steady_clock::time_point> ranOut;
            while (!stopped->load() && std::chrono::steady_clock::now() < end) {
                if (ended->load() && !ranOut) ranOut = std::chrono::steady_clock::now();
                if (ranOut && std::chrono::steady_clock::now() - *ranOut > std::chrono::seconds(1)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (stopped->load() || !ended->load()) break;
        }
        EXPECT_EQ(stopped->load(), row.textStopped);
        // The reading's own Speak clears it, on the reading's thread: waited for, bounded.
        const auto cleared = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (c.keepNotice && std::chrono::steady_clock::now() < cleared)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(c.keepNotice);
    }
}

}  // namespace

namespace {

// With recognition of the focus on, a button without a name is read from the screen; a named
// button keeps its name and nothing is captured for it.
TEST_F(ReaderTest, OnlyUnnamedButtonsAreRecognisedOnFocus) {
    auto capture = std::make_shared<platform::FakeScreenCapture>();
    platform::setScreenCapture(capture);
    desktop().node(L"dialog").add(platform::controltype::Button).key(L"dialog.picture").rect(820, 460, 40, 26).focusable();
    platform::FakeWindows::Window dialog;  // the dialog's window, shown where the fake desktop puts it
    dialog.rect = platform::Rect::fromSize(400, 300, 480, 200);
    env.windows->addWindowAs(platform::fixtures::kDialogWindow, dialog);
    ScreenFeatureController& c = StartReader();
    c.useOcrForFocus = true;
    EXPECT_THAT(Narrow(FocusAndHear(L"dialog.cancel")), HasSubstr("Cancel, button"));
    EXPECT_TRUE(capture->requests().empty());
    const std::size_t count = SpokenCount();
    desktop().setFocus(&desktop().node(L"dialog.picture"));
    EXPECT_THAT(Narrow(NextReading(count, std::chrono::seconds(120))), HasSubstr("button"));  // recognition takes long
    ASSERT_EQ(capture->requests().size(), 1u);
    EXPECT_EQ(capture->requests().front(), (platform::Rect{820, 460, 860, 486}));
}

}  // namespace

namespace {

// Toolkits that lay a dialog out in boxes keep its buttons in one box and its texts elsewhere: the
// question is read all the same; a control without a name is read by its role alone.
TEST_F(ReaderTest, DialogTextOutsideTheButtonBoxIsReadAndAnUnnamedControlStartsWithItsRole) {
    StartReader();
    platform::FakeNode& box = desktop().node(L"dialog").add(platform::controltype::Pane).key(L"dialog.box");
    box.rect(400, 420, 480, 60);
    box.add(platform::controltype::Button).key(L"dialog.unnamed").rect(410, 430, 40, 26).focusable().invokable();
    box.add(platform::controltype::Button, L"Apply").key(L"dialog.apply").rect(460, 430, 90, 26).focusable().invokable();
    desktop().waitForEvents();
    const std::string first = Narrow(FocusAndHear(L"dialog.apply"));
    EXPECT_THAT(first, HasSubstr("Save the changes to the document before closing?, "));
    EXPECT_THAT(first, EndsWith("Apply, button"));
    EXPECT_EQ(first.find(", , "), std::string::npos) << first;
    EXPECT_EQ(Narrow(FocusAndHear(L"dialog.unnamed")), "button");
}

// Only a button's box stands for a message box: a list in a box of a dialog (a file chooser's files)
// is read without the texts elsewhere in the dialog.
TEST_F(ReaderTest, AListInABoxOfADialogIsReadWithoutTheDialogTexts) {
    StartReader();
    platform::FakeNode& box = desktop().node(L"dialog").add(platform::controltype::Pane).key(L"dialog.box");
    box.rect(400, 420, 480, 60);
    box.add(platform::controltype::List, L"Files").key(L"dialog.files").rect(410, 430, 200, 40).focusable();
    desktop().waitForEvents();
    const std::string first = Narrow(FocusAndHear(L"dialog.files"));
    EXPECT_THAT(first, HasSubstr("Files"));
    EXPECT_EQ(first.find("Save the changes"), std::string::npos) << first;
}

}  // namespace
