// The settings window: its pages and list, the size clamp, when pages reload, the update state and
// the show and hide paths.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/simplebook.h>
#include <wx/stattext.h>
#include <wx/button.h>
#include <wx/uiaction.h>

#include "settings/PageListView.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixOCRPage.h"
#include "settings_test_env.h"
#include "shell/app/ThreadEvents.h"
#include "shell/windows/OndixFrame.h"
#include "platform/fake/fake_windows.h"
#include "platform/screen/windows.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;

TEST(Window, NinePagesInListOrderWithTranslatedTitles) {
    SettingsEnv env("es");
    env.Start();
    OndixSettings* window = env.Window();
    EXPECT_FALSE(window->IsShown());
    EXPECT_TRUE(window->ready);
    ASSERT_EQ(window->pageBook->GetPageCount(), 9u);
    const char* titles[] = {"General", "Atajos", "Lupa de cámara", "Resaltado", "Texto grande",
                            "Lupa", "Voz", "Reconocimiento de texto", "Perfil"};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(window->pageBook->GetPageText(i), wxString::FromUTF8(titles[i])) << i;
    EXPECT_EQ(window->pageBook->GetSelection(), kGeneralPage);
    const int column = window->pageList->GetSize().x;
    EXPECT_GE(column, 300);
    EXPECT_LE(column, 360);
    EXPECT_EQ(window->GetSize(), wxSize(1200, 600));
}

TEST(Window, ResizeKeepsTheSmallestSizeAndThePosition) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    OndixSettings* window = env.Window();
    const wxPoint position = window->GetPosition();
    struct Case {
        wxSize asked, expected;
    };
    for (const Case& c : {Case{{1000, 500}, {1200, 600}}, Case{{1400, 700}, {1400, 700}}, Case{{1300, 400}, {1300, 600}}}) {
        window->SetSize(c.asked);
        PumpUntil([&] { return window->GetSize() == c.expected; }, std::chrono::seconds(3));
        EXPECT_EQ(window->GetSize(), c.expected) << c.asked.x << "x" << c.asked.y;
        EXPECT_EQ(window->GetPosition(), position);
    }
}

// On a screen smaller than 1200 x 600 the window takes the work area, with its title bar's buttons
// on the screen, and cannot be made smaller than that (run on a 1024 x 768 screen too).
TEST(Window, FitsASmallScreenWithItsTitleBarButtons) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    OndixSettings* window = env.Window();
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxSize smallest(std::min(1200, area.width), std::min(600, area.height));
    EXPECT_EQ(window->GetSize(), smallest);
    for (wxWindow* part : {static_cast<wxWindow*>(window), static_cast<wxWindow*>(window->titleLogo),
                           static_cast<wxWindow*>(window->minimizeButton), static_cast<wxWindow*>(window->closeButton)})
        EXPECT_TRUE(area.Contains(part->GetScreenRect())) << part->GetScreenRect().x << "," << part->GetScreenRect().y;
    window->SetSize(wxSize(400, 300));
    EXPECT_TRUE(PumpUntil([&] { return window->GetSize() == smallest; }, std::chrono::seconds(3)))
        << window->GetSize().x << "x" << window->GetSize().y;
}

// The pages are taller than the window leaves them: they scroll instead of being cut off.
TEST(Window, TallPagesScrollInsideTheWindow) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    OndixSettingsPage* general = env.Window()->Page(kGeneralPage);
    const wxRect book = env.Window()->pageBook->GetScreenRect();
    EXPECT_LE(book.GetBottom(), env.Window()->GetScreenRect().GetBottom()) << "the book ends inside the window";
    EXPECT_GT(general->GetVirtualSize().y, general->GetClientSize().y) << "the General page scrolls";
    int unitX = 0, unitY = 0;
    general->GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_EQ(unitY, 10);
}

TEST(Window, PagesReloadOnSelectAndShowButNotWhileHidden) {
    SettingsEnv env;
    env.Start();
    OndixSettings* window = env.Window();
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    WriteConfigLong("/hideOnStartup", 1);
    window->ReloadCurrentPage();
    window->ShowUpdateState(1);
    EXPECT_FALSE(general->hideOnStartupCheck->GetValue()) << "hidden: no reload";
    EXPECT_FALSE(general->updateButton->IsShown());

    env.ShowWindow();
    EXPECT_TRUE(general->hideOnStartupCheck->GetValue()) << "shown from hidden: reloaded";
    EXPECT_TRUE(window->pageList->HasKeyboardFocus()) << "the list has the focus";

    // Selecting a page reloads it before it shows.
    auto* ocr = env.PageAt<OndixOCRPage>(kOcrPage);
    WriteConfigLong("/OCR/engine", 1);
    env.SelectPage(kOcrPage);
    EXPECT_EQ(ocr->engineChoice->GetSelection(), 1);
    WriteConfigLong("/OCR/engine", 0);
    window->ReloadCurrentPage();
    EXPECT_EQ(ocr->engineChoice->GetSelection(), 0) << "the current page reloads";

    // Closed and shown again: the same page, reloaded, the list focused.
    window->Close();
    EXPECT_FALSE(window->IsShown());
    WriteConfigLong("/OCR/engine", 1);
    env.ShowWindow();
    EXPECT_EQ(window->pageBook->GetSelection(), kOcrPage);
    EXPECT_EQ(ocr->engineChoice->GetSelection(), 1);
    EXPECT_TRUE(window->pageList->HasKeyboardFocus());
}

TEST(Window, UpdateStateReachesOnlyTheSelectedGeneralPage) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    OndixSettings* window = env.Window();
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    // Before any check has answered the state slot is empty.
    EXPECT_FALSE(general->latestVersionLabel->IsShown());
    EXPECT_FALSE(general->updateButton->IsShown());

    env.SelectPage(kHighlightPage);
    window->ShowUpdateState(1);
    EXPECT_FALSE(general->updateButton->IsShown()) << "another page ignores it";

    env.SelectPage(kGeneralPage);
    QueueThreadEvent(CONDUCTOR_EVT_UPDATE_STATE, 1);
    ASSERT_TRUE(PumpUntil([&] { return general->updateButton->IsShown(); }));
    EXPECT_FALSE(general->latestVersionLabel->IsShown());
    QueueThreadEvent(CONDUCTOR_EVT_UPDATE_STATE, 0);
    ASSERT_TRUE(PumpUntil([&] { return general->latestVersionLabel->IsShown(); }));
    EXPECT_FALSE(general->updateButton->IsShown());
}

// Thread event 7 (program key + F2): shows a hidden window with the list focused; raises a shown
// window that is behind another, without a reload; hides a shown one in the foreground.
TEST(Window, HotKeyEventShowsAndHides) {
    auto windows = std::make_shared<platform::FakeWindows>();
    platform::setWindows(windows);
    const platform::WindowHandle editor = windows->addWindow({});
    SettingsEnv env;
    env.Start();
    OndixSettings* window = env.Window();
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SETTINGS);
    ASSERT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
    EXPECT_TRUE(PumpUntil([&] { return window->pageList->HasKeyboardFocus(); }));

    // Behind another window: raised and still shown, its page not reloaded.
    windows->setForeground(editor);
    WriteConfigLong("/hideOnStartup", 1);
    QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SETTINGS);
    // An update state queued after it shows once the toggle has been handled.
    QueueThreadEvent(CONDUCTOR_EVT_UPDATE_STATE, 1);
    EXPECT_TRUE(PumpUntil([&] { return general->updateButton->IsShown() || !window->IsShown(); }));
    EXPECT_TRUE(window->IsShown());
    EXPECT_FALSE(general->hideOnStartupCheck->GetValue()) << "not reloaded";

    // In the foreground: hidden.
    windows->setForeground(NativeHandleOf(window));
    QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SETTINGS);
    EXPECT_TRUE(PumpUntil([&] { return !window->IsShown(); }));
}

// Up and down typed in the page list switch pages.
TEST(Window, ArrowKeysInTheListSwitchPages) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    OndixSettings* window = env.Window();
    ASSERT_TRUE(PumpUntil([&] { return window->pageList->HasKeyboardFocus(); }));
    wxUIActionSimulator keys;
    for (auto [key, expected] : {std::pair{WXK_DOWN, 1}, std::pair{WXK_DOWN, 2}, std::pair{WXK_UP, 1}}) {
        keys.Char(key);
        EXPECT_TRUE(PumpUntil([&, expected = expected] { return window->pageBook->GetSelection() == expected; }))
            << "after key " << key;
    }
}
