// Subtitle reading: a line group added below a caption group is spoken at once, always or only
// while the focus is on the player, and nothing else is.
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/core/messages.h"
#include "reader/readers/AutomationThread.h"
#include "reader_test_base.h"

using readertest::ReaderTest;

namespace {

class SubtitleReadingTest : public ReaderTest {
protected:
    SubtitleReadingTest() {
        // A video player: its focusable view holds the caption area, where each line arrives as a
        // group of texts.
        platform::FakeNode& player = desktop().root().add(platform::controltype::Window, L"Player")
                                         .key(L"player").window(0x8101).rect(1040, 320, 230, 200);
        platform::FakeNode& view = player.add(platform::controltype::Pane, L"Video")
                                       .key(L"player.view").rect(1040, 340, 230, 180).focusable();
        platform::FakeNode& captions = view.add(platform::controltype::Group, L"Captions")
                                           .key(L"player.captions").rect(1040, 480, 230, 40);
        captions.add(platform::controltype::Group, L"Where are you going?")
            .key(L"player.line").rect(1040, 480, 230, 20)
            .add(platform::controltype::Text, L"Where are you going?").rect(1040, 480, 230, 20);
        captions.add(platform::controltype::Group, L"Channel logo")
            .key(L"player.logo").rect(1040, 500, 230, 20)
            .add(platform::controltype::Image, L"Channel logo").rect(1040, 500, 40, 20);
        // A top-level group (its parent is the desktop) is no subtitle either.
        desktop().root().add(platform::controltype::Group, L"Notification").key(L"toast").rect(1040, 740, 230, 40)
            .add(platform::controltype::Text, L"Notification").rect(1040, 740, 230, 40);
        env.Store("/Mon/subtitleMode", 2);
    }

    // Raises the structure change and returns what it made the reader say (empty: nothing).
    std::wstring Raise(const std::wstring& sender, platform::StructureChangeType change) {
        const std::size_t count = SpokenCount();
        desktop().raiseStructureChanged(desktop().node(sender), change);
        desktop().waitForEvents();  // the handler speaks before it returns
        return SpokenCount() > count ? Spoken()[count] : std::wstring();
    }
};

TEST_F(SubtitleReadingTest, NewLinesAreSpokenAsTheModeSays) {
    ScreenFeatureController& c = StartReader();
    using Change = platform::StructureChangeType;
    struct Case {
        int mode;
        const wchar_t* focus;
        const wchar_t* sender;
        Change change;
        const wchar_t* spoken;
    };
    const Case cases[] = {
        {2, L"editor.text", L"player.line", Change::ChildAdded, L"Where are you going?"},  // always
        {1, L"editor.text", L"player.line", Change::ChildAdded, L""},                      // player not focused
        {1, L"player.view", L"player.line", Change::ChildAdded, L"Where are you going?"},  // inside the focus
        {2, L"player.view", L"player.logo", Change::ChildAdded, L""},                      // first child an image
        {2, L"player.view", L"player.line", Change::ChildRemoved, L""},                    // not an addition
        {2, L"player.view", L"toast", Change::ChildAdded, L""},                            // parent is the desktop
        {2, L"player.view", L"player.captions", Change::ChildAdded, L""},                  // parent not a group
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(row.mode) + ", sender " +
                     std::string(row.sender, row.sender + wcslen(row.sender)));
        c.subtitleMode = row.mode;  // a change between 1 and 2 is only stored
        desktop().setFocus(&desktop().node(row.focus), false);
        EXPECT_EQ(Raise(row.sender, row.change), row.spoken);
    }
    // Mode 0: the handler is taken off and even a real line is not spoken.
    c.subtitleMode = 0;
    ASSERT_TRUE(platform::postThreadMessage(c.automationThreadId, READER_MSG_REMOVE_STRUCTURE_HANDLER));
    ASSERT_TRUE(featurestest::PumpUntil(
        [&] { return desktop().countCalls("removeStructureChangedEventHandler") == 1; }));
    EXPECT_EQ(Raise(L"player.line", platform::StructureChangeType::ChildAdded), L"");
}

}  // namespace
