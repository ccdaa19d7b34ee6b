// The Profile page with the account client of this build, which has no service: nothing is sent,
// nothing is reported, a guest sees the sign-in button; and the two name fields' limits. Then the
// page against the service stand-in over HTTPS: a signed-in user's layout, the display name sent
// and read back, the device name sent, the page reloaded by the user information's answer.
#include <thread>

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "account/OndixAccount.h"
#include "base/ServiceClient.h"
#include "platform/core/machine.h"
#include "platform/core/registry.h"
#include "platform/fake/fake_machine.h"
#include "service_standin.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixProfilePage.h"
#include "settings_test_env.h"
#include "shell/app/ThreadEvents.h"
#include "shell/windows/OndixDialog.h"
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

namespace {

const char* const kUser = "jane@example.com";
const char* const kPassphrase = "pass word";

bool RequestsEnded() {
    return PumpUntil([] { return ServiceRequestsInFlight() == 0; }, std::chrono::seconds(30));
}

// The program started with the stand-in as its service (machine registry, trusted authority, an
// online machine) and the user signed in through the account client; the page not yet shown.
class ProfileWithService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.started()) << service.error();
        ::setenv("ONDIX_TEST_CA_FILE", service.trustedAuthority().c_str(), 1);  // restored by `trust`
        service.writeMachineRegistry(env.dir / "machine-registry.ini");
        platform::setRegistry(platform::makeFileRegistry(env.dir / "user-registry.ini",
                                                         env.dir / "machine-registry.ini", true));
        platform::setMachine(std::make_shared<platform::FakeMachine>());
        env.Start();
        ASSERT_TRUE(RequestsEnded());  // the start-up's guest session, version check and manifest
        bool done = false;
        GetAccount()->Login(kUser, kPassphrase, [&done] { done = true; });
        ASSERT_TRUE(PumpUntil([&] { return done; }, std::chrono::seconds(30)));
        ASSERT_TRUE(RequestsEnded());
        ASSERT_TRUE(GetAccount()->HasUserSession());
        Pump();
        logged = service.log().size();
    }
    void TearDown() override {
        RequestsEnded();
        platform::setRegistry(nullptr);
        platform::setMachine(nullptr);
    }

    // The requests of one name sent since the sign-in.
    std::vector<testsupport::LoggedRequest> Sent(const std::string& name) const {
        std::vector<testsupport::LoggedRequest> out;
        const auto log = service.log();
        for (std::size_t i = logged; i < log.size(); ++i)
            if (log[i].request == name) out.push_back(log[i]);
        return out;
    }
    bool WaitForSent(const std::string& name, std::size_t count) const {
        return PumpUntil([&] { return Sent(name).size() >= count; }, std::chrono::seconds(30)) && RequestsEnded();
    }
    OndixProfilePage* ShowProfile() {
        env.ShowWindow();
        env.SelectPage(kProfilePage);
        return env.PageAt<OndixProfilePage>(kProfilePage);
    }

    SettingsEnv env{"en"};
    testsupport::ScopedEnv trust{"ONDIX_TEST_CA_FILE", std::nullopt};
    testsupport::ServiceStandIn service{[] {
        testsupport::ServiceStandIn::Options options;
        options.users.push_back({kUser, kPassphrase, "Jane 제인", R"({"plan": "basic"})"});
        return options;
    }()};
    std::size_t logged = 0;
};

}  // namespace

// Showing the page asks the service for the user's information; its answer reloads the page (the
// session-refreshed event) with what the service holds, not what the program had before.
TEST_F(ProfileWithService, ShowAsksForTheUserInformationAndItsAnswerReloadsThePage) {
    GetAccount()->userDisplayName.Set("stale");
    OndixProfilePage* page = ShowProfile();
    ASSERT_TRUE(WaitForSent("getUserInfo", 1));
    EXPECT_EQ(Sent("getUserInfo")[0].field("token_id"), GetAccount()->sessionToken.Get().utf8_string());
    ASSERT_TRUE(PumpUntil([&] { return page->displayNameText->GetValue() == wxString::FromUTF8("Jane 제인"); },
                          std::chrono::seconds(10)))
        << page->displayNameText->GetValue();
    EXPECT_EQ(page->displayNameCount->GetLabel(), "7/20");
    EXPECT_TRUE(page->userNameLabel->IsShown());
    EXPECT_EQ(page->userNameLabel->GetLabelText(), kUser);
    EXPECT_FALSE(page->loginButton->IsShown());
    EXPECT_TRUE(page->deviceNameText->IsShown());
    EXPECT_EQ(env.MessageText(), "") << "a quiet request";
}

// The display name goes to the service, comes back in the answer's path to the page and in the
// next user information; the device name goes out as the device's description.
TEST_F(ProfileWithService, NamesAreSentAndTheDisplayNameComesBack) {
    OndixProfilePage* page = ShowProfile();
    ASSERT_TRUE(WaitForSent("getUserInfo", 1));
    const wxString newName = wxString::FromUTF8("새 이름 Neu");
    TypeInto(page->displayNameText, newName);
    Click(page->applyDisplayNameButton);
    ASSERT_TRUE(WaitForSent("setUserDisplayName", 1));
    EXPECT_EQ(Sent("setUserDisplayName")[0].field("display_name"), newName.utf8_string());
    EXPECT_NE(service.state().find(newName.utf8_string()), std::string::npos);
    ASSERT_TRUE(PumpUntil([&] { return GetAccount()->userDisplayName.Get() == newName; }));
    TypeInto(page->displayNameText, "typed over");  // the page follows the service from here on
    env.SelectPage(kGeneralPage);
    env.SelectPage(kProfilePage);
    ASSERT_TRUE(WaitForSent("getUserInfo", 2));
    ASSERT_TRUE(PumpUntil([&] { return page->displayNameText->GetValue() == newName; }, std::chrono::seconds(10)))
        << page->displayNameText->GetValue();

    // 48 bytes: 15 three-byte syllables and three letters.
    wxString device;
    for (int i = 0; i < 15; ++i) device += wxString::FromUTF8("가");
    device += "abc";
    TypeInto(page->deviceNameText, device);
    page->deviceNameText->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == page->deviceNameText; }));
    // Enter in the field applies it, as the button does.
    wxCommandEvent enter(wxEVT_TEXT_ENTER, page->deviceNameText->GetId());
    enter.SetEventObject(page->deviceNameText);
    page->deviceNameText->GetEventHandler()->ProcessEvent(enter);
    ASSERT_TRUE(WaitForSent("setDevice", 1));
    const auto sent = Sent("setDevice")[0];
    EXPECT_EQ(sent.field("device_description"), device.utf8_string());
    EXPECT_EQ(sent.field("device_description")->size(), 48u);
    EXPECT_EQ(sent.field("token_id"), GetAccount()->sessionToken.Get().utf8_string());
    EXPECT_EQ(GetDeviceName(), device);
    EXPECT_NE(service.state().find(device.utf8_string()), std::string::npos);
    EXPECT_EQ(env.MessageText(), "");

}

// Refusals and failed requests: the translated message, and the page shows the name the account
// still has.
TEST_F(ProfileWithService, ARefusedDisplayNameShowsTheMessageAndThePageKeepsTheOldName) {
    OndixProfilePage* page = ShowProfile();
    ASSERT_TRUE(WaitForSent("getUserInfo", 1));
    ASSERT_TRUE(PumpUntil([&] { return page->displayNameText->GetValue() == wxString::FromUTF8("Jane 제인"); }));
    struct Case {
        const char* rule;
        const char* message;
    };
    const Case cases[] = {
        {R"({"request": "setUserDisplayName", "body": {"result": false, "result_code": 7}})",
         "Your sign-in could not be confirmed. Please sign in again."},
        {R"({"request": "setUserDisplayName", "status": 500, "body_text": "oops"})", "The request to the server failed."},
    };
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        service.script(std::string(R"({"rules": [)") + c.rule + "]}");
        TypeInto(page->displayNameText, "refused");
        Click(page->applyDisplayNameButton);
        ASSERT_TRUE(WaitForSent("setUserDisplayName", ++sent));
        ASSERT_TRUE(PumpUntil([&] { return env.MessageText() == c.message; }, std::chrono::seconds(10)))
            << env.MessageText();
        EXPECT_TRUE(PumpUntil([&] { return page->displayNameText->GetValue() == wxString::FromUTF8("Jane 제인"); }))
            << page->displayNameText->GetValue();
        EXPECT_EQ(GetAccount()->userDisplayName.Get(), wxString::FromUTF8("Jane 제인"));
        App()->messageDialog->Hide();
    }
    EXPECT_TRUE(GetAccount()->HasUserSession()) << "a refusal other than an ended session keeps it";
}

