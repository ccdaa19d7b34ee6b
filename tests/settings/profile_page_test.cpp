// The Profile page with the account client of this build, which has no service: nothing is sent,
// nothing is reported, a guest sees the sign-in button; and the two name fields' limits.
#include <thread>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "account/OndixAccount.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings_test_env.h"
#include "shell/app/ThreadEvents.h"
#include "shell/config/RegistryIntegration.h"

using namespace settingstest;

TEST(ProfilePage, OfflineShowSendsNothingAndAGuestSeesTheSignIn) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    env.SelectPage(kProfilePage);
    auto* page = env.PageAt<OndixProfilePage>(kProfilePage);
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(env.MessageText(), "") << "no notice";
    EXPECT_TRUE(page->loginButton->IsShown());
    EXPECT_FALSE(page->userNameLabel->IsShown());
    EXPECT_FALSE(page->displayNameText->IsShown());
    EXPECT_FALSE(page->deviceNameText->IsShown());
    EXPECT_TRUE(page->deviceManagementButton->IsShown());
    EXPECT_TRUE(page->changePasswordButton->IsShown());
}

TEST(ProfilePage, SignedInLayoutShowsTheNamesAndAPlainAmpersand) {
    SettingsEnv env;
    env.Start();
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("token");
        account->signedIn.Set(true);
        account->userName.Set("kim & lee");
        account->userDisplayName.Set(wxString::FromUTF8("김이"));
    }
    env.ShowWindow();
    env.SelectPage(kProfilePage);
    auto* page = env.PageAt<OndixProfilePage>(kProfilePage);
    EXPECT_TRUE(page->userNameLabel->IsShown());
    EXPECT_FALSE(page->loginButton->IsShown());
    EXPECT_EQ(page->userNameLabel->GetLabelText(), "kim & lee");
    EXPECT_EQ(page->displayNameText->GetValue(), wxString::FromUTF8("김이"));
    EXPECT_EQ(page->displayNameCount->GetLabel(), "2/20");
    EXPECT_TRUE(page->deviceNameText->IsShown());
}

TEST(ProfilePage, DeviceNameStaysWithin48BytesAndDisplayNameWithin20Units) {
    SettingsEnv env;
    env.Start();
    {
        OndixAccount* account = GetAccount();
        account->sessionToken.Set("token");
        account->signedIn.Set(true);
    }
    env.ShowWindow();
    env.SelectPage(kProfilePage);
    auto* page = env.PageAt<OndixProfilePage>(kProfilePage);

    const wxString bytes47(std::string(47, 'd'));
    struct Case {
        wxString typed, kept;
        const char* count;
    };
    for (const Case& c : {Case{bytes47, bytes47, "47/48 Bytes"},
                          Case{bytes47 + wxString::FromUTF8("가"), bytes47, "47/48 Bytes"},
                          Case{bytes47 + "e", bytes47 + "e", "48/48 Bytes"},
                          Case{bytes47 + "ef", bytes47 + "e", "48/48 Bytes"}}) {
        TypeInto(page->deviceNameText, c.typed);
        EXPECT_EQ(page->deviceNameText->GetValue(), c.kept);
        EXPECT_EQ(page->deviceNameCount->GetLabel(), c.count);
    }
    // Applying stores the name even though no service hears of it.
    Click(page->applyDeviceNameButton);
    EXPECT_EQ(GetDeviceName(), bytes47 + "e");

    const wxString twenty(std::string(20, 'n'));
    TypeInto(page->displayNameText, twenty);
    EXPECT_EQ(page->displayNameCount->GetLabel(), "20/20");
    TypeInto(page->displayNameText, wxString(std::string(19, 'n')) + wxString::FromUTF8("😀"));
    EXPECT_EQ(page->displayNameText->GetValue(), twenty) << "21 UTF-16 units are refused";
}

// A reload (the session-refreshed event) leaves the field the user is typing in alone.
TEST(ProfilePage, ReloadSparesTheFocusedField) {
    SettingsEnv env;
    env.Start();
    OndixAccount* account = GetAccount();
    {
        account->sessionToken.Set("token");
        account->signedIn.Set(true);
        account->userDisplayName.Set("old");
    }
    env.ShowWindow();
    env.SelectPage(kProfilePage);
    auto* page = env.PageAt<OndixProfilePage>(kProfilePage);
    page->displayNameText->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page->displayNameText; }));
    TypeInto(page->displayNameText, "typing");
    SetDeviceName("new device");
    QueueThreadEvent(CONDUCTOR_EVT_SESSION_REFRESHED);
    ASSERT_TRUE(PumpUntil([&] { return page->deviceNameText->GetValue() == "new device"; }));
    EXPECT_EQ(page->displayNameText->GetValue(), "typing");
}

// The display-name answer finds the page through the live window; without one it is dropped.
TEST(ProfilePage, DisplayNameAnswerReachesOnlyALivePage) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    auto* page = env.PageAt<OndixProfilePage>(kProfilePage);
    std::thread([] { OndixProfilePage::OnDisplayNameApplied("answered"); }).join();
    ASSERT_TRUE(PumpUntil([&] { return page->displayNameText->GetValue() == "answered"; }));
    std::thread([] { OndixProfilePage::OnDisplayNameApplied("too late"); }).join();
    DestroySettingsWindow();
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(ExistingSettingsWindow(), nullptr);
}
