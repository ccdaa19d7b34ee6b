// On the sign-in screen the pages open no file, browser or program, and the settings they change
// land in the settings file beside the program; without a sign-in screen for assistive programs
// the two sign-in-screen controls do nothing.
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/hyperlink.h>
#include <wx/stattext.h>

#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "settings/pages/OndixOCRPage.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings_test_env.h"
#include "shell/windows/OndixLogin.h"

using namespace settingstest;

// Checks the lock-down in two layers: first the state the user sees (notices shown, controls
// disabled), then the handlers, by sending events to the disabled controls and looking for traces
// in the recorded starts and opened addresses, the message text and the login dialog.
TEST(LockDown, SignInScreenDisablesAndRefusesWhatOpensOrStarts) {
    SettingsEnv env;
    env.desktop->setInputDesktopName("winlogon");
    // With a sign-in screen available, the disabled sign-in controls below can only be put down to
    // the lock-down, not to the missing screen that the next test covers.
    env.desktop->setAssistiveSignInScreen(true);
    testsupport::makeDirs(env.programFolder() + "/tessdata");
    // The listed eng.traineddata is not created, so the language list names a file that is absent
    // from the folder.
    testsupport::writeFile(env.programFolder() + "/tessdata/langs.json",
                           R"({"items": [{"code": "eng", "name": "English", "file": [{"path": "/tessdata", "name": "eng.traineddata"}]}]})");
    testsupport::writeFile(env.programFolder() + "/Ondix.ini", "[OCR]\r\nengine=1\r\n[Tesseract]\r\n");
    env.Start({"--ease-of-access"});
    env.ShowWindow();
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    auto* ocr = env.PageAt<OndixOCRPage>(kOcrPage);
    auto* profile = env.PageAt<OndixProfilePage>(kProfilePage);
    env.SelectPage(kOcrPage);
    env.SelectPage(kProfilePage);
    env.SelectPage(kGeneralPage);

    for (wxStaticText* notice : {general->lockDownNotice, ocr->lockDownNotice, profile->lockDownNotice}) {
        ASSERT_NE(notice, nullptr);
        // IsShown reports the control's own flag, not whether its page is in front, so it can hold
        // for all three pages while only General is selected.
        EXPECT_TRUE(notice->IsShown());
    }
    wxWindow* locked[] = {general->logoButton, general->supportLink, general->licenceButton, general->updateButton,
                          general->logonScreenCheck, general->copySettingsButton, ocr->downloadButton,
                          profile->loginButton, profile->deviceManagementButton, profile->changePasswordButton};
    for (wxWindow* control : locked) EXPECT_FALSE(control->IsEnabled()) << control->GetLabel();

    // The handlers refuse too (an event can come from elsewhere than a click).
    env.processes->setOpenResult(true);
    // The casts give the braced list one element type; the loop could not deduce it from mixed
    // button pointers. The array above names its type and needs none.
    for (wxWindow* button : {static_cast<wxWindow*>(general->logoButton), static_cast<wxWindow*>(general->licenceButton),
                             static_cast<wxWindow*>(general->copySettingsButton), static_cast<wxWindow*>(general->updateButton),
                             static_cast<wxWindow*>(ocr->downloadButton), static_cast<wxWindow*>(profile->deviceManagementButton),
                             static_cast<wxWindow*>(profile->changePasswordButton), static_cast<wxWindow*>(profile->loginButton)})
        Click(button);
    SetCheck(general->logonScreenCheck, true);
    wxHyperlinkEvent link(general->supportLink, general->supportLink->GetId(), "mailto:support@example.com");
    general->supportLink->GetEventHandler()->ProcessEvent(link);
    // Absence cannot be waited for as a condition, so the events run for a fixed time in which a
    // delayed start or open would show up.
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(env.processes->starts().empty());
    EXPECT_TRUE(env.processes->opened().empty());
    // The box was ticked above and must be back to unticked.
    EXPECT_FALSE(general->logonScreenCheck->GetValue());
    EXPECT_EQ(env.MessageText(), "");
    // Either state passes: the dialog was never created, or it exists but is hidden.
    EXPECT_TRUE(App()->loginDialog == nullptr || !App()->loginDialog->IsShown());

    // No version check there: the slot stays empty.
    EXPECT_FALSE(general->updateButton->IsShown());

    // Settings changes stay allowed and land beside the program.
    SetCheck(general->hideOnStartupCheck, true);
    EXPECT_NE(env.Setting(env.programFolder() + "/Ondix.ini").find("hideOnStartup=1"), std::string::npos);
    // Checking both files catches a change that is written to the user's settings as well as
    // beside the program.
    EXPECT_EQ(env.Setting(env.userIni()).find("hideOnStartup"), std::string::npos);
}

// The counterpart without lock-down: the same two controls are disabled for another reason, with
// their own notice.
TEST(LockDown, WithoutASignInScreenItsControlsExplainAndDoNothing) {
    SettingsEnv env;  // the fake desktop, like X11, has no sign-in screen for assistive programs
    env.Start();
    env.ShowWindow();
    auto* general = env.PageAt<OndixGeneralPage>(kGeneralPage);
    ASSERT_NE(general->noSignInScreenNotice, nullptr);
    EXPECT_TRUE(general->noSignInScreenNotice->IsShown());
    EXPECT_EQ(general->lockDownNotice, nullptr);
    EXPECT_FALSE(general->logonScreenCheck->IsEnabled());
    EXPECT_FALSE(general->copySettingsButton->IsEnabled());
    // The licence button stays usable here, which tells this state apart from the lock-down, where
    // it is disabled too.
    EXPECT_TRUE(general->licenceButton->IsEnabled());
    // As above, the events reach the handlers although the controls are disabled, so the handlers
    // themselves must do nothing.
    SetCheck(general->logonScreenCheck, true);
    Click(general->copySettingsButton);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(env.processes->starts().empty());
    EXPECT_FALSE(general->logonScreenCheck->GetValue());
}
