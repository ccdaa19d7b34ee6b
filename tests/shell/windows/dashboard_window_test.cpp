// The dashboard window and the tray menu under Xvfb.
#include <spawn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bmpbndl.h>
#include <wx/bmpbuttn.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "account/OndixAccount.h"
#include "platform/fake/fake_windows.h"
#include "platform/screen/windows.h"
#include "dashboard_test_env.h"
#include "settings/OndixSettings.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixLogin.h"
#include "shell/windows/MenuShortcutText.h"
#include "shell/windows/OndixTaskBarIcon.h"
#include "shell/windows/ResourceImages.h"
#include "shell/app/ThreadEvents.h"

extern char** environ;

using namespace dashtest;

namespace {

void SetSession(const wxString& token, bool signedIn) {
    OndixAccount* account = GetAccount();
    account->sessionToken.Set(token);
    account->signedIn.Set(signedIn);
}

class DashboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseCatalog("en");
        SetSession("guest-token", false);
        dashboard = new OndixDashboard("Ondix", wxDefaultPosition, wxSize(800, 600));
        dashboard->Centre(wxBOTH);
        App()->mainFrame = dashboard;
        SetThreadEventTarget(dashboard);
    }
    Environment env;
    Trace trace;
    OndixDashboard* dashboard = nullptr;
};

}  // namespace

TEST_F(DashboardTest, SizeIsClampedToTheMinimumInEachDimensionOnItsOwn) {
    ASSERT_TRUE(ShowAndWait(dashboard));
    EXPECT_EQ(dashboard->GetTitle(), "Ondix");
    struct Case {
        wxSize asked, expected;
    };
    for (const Case& c : {Case{{900, 500}, {900, 600}}, Case{{700, 700}, {800, 700}}, Case{{500, 300}, {800, 600}},
                          Case{{1000, 700}, {1000, 700}}}) {
        dashboard->SetSize(c.asked);
        EXPECT_TRUE(PumpUntil([&] { return dashboard->GetSize() == c.expected; }))
            << c.asked.x << "x" << c.asked.y << " became " << dashboard->GetSize().x << "x" << dashboard->GetSize().y;
    }
}

TEST_F(DashboardTest, AccountAreaShowsSignInForAGuestAndSignOutForAUser) {
    ASSERT_TRUE(ShowAndWait(dashboard));
    auto shownAccountButton = [&]() -> wxWindow* {
        if (dashboard->accountSizer->GetItemCount() != 1) return nullptr;
        return dashboard->accountSizer->GetItem(size_t(0))->GetWindow();
    };
    EXPECT_EQ(shownAccountButton(), dashboard->loginButton);
    EXPECT_TRUE(dashboard->loginButton->IsShown());
    EXPECT_FALSE(dashboard->logoutButton->IsShown());
    const wxPoint loginPlace = dashboard->loginButton->GetPosition();

    SetSession("user-token", true);
    dashboard->RefreshAccountArea();
    EXPECT_EQ(shownAccountButton(), dashboard->logoutButton);
    EXPECT_TRUE(dashboard->logoutButton->IsShown());
    EXPECT_FALSE(dashboard->loginButton->IsShown());
    EXPECT_EQ(dashboard->logoutButton->GetPosition(), loginPlace) << "the two buttons share one place";

    // A signed-in flag without a session token is no session; neither is a cleared session.
    for (auto [token, signedIn] : {std::pair<const char*, bool>{"", true}, {"", false}}) {
        SetSession(token, signedIn);
        dashboard->RefreshAccountArea();
        EXPECT_EQ(shownAccountButton(), dashboard->loginButton);
    }
    // Labels name the buttons for assistive technology.
    EXPECT_EQ(dashboard->loginButton->GetLabelText(), "Sign in");
    EXPECT_EQ(dashboard->logoutButton->GetLabelText(), "Sign out");
    EXPECT_EQ(dashboard->cameraButton->GetLabelText(), "Camera");
}

TEST_F(DashboardTest, KeyboardOrderAndDefaultControls) {
    ASSERT_TRUE(ShowAndWait(dashboard));
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dashboard->screenButton; }))
        << "the screen button is focused at the end of construction";

    const std::vector<wxWindow*> expected = {dashboard->loginButton,  dashboard->minimizeButton, dashboard->closeButton,
                                             dashboard->cameraButton, dashboard->screenButton,   dashboard->settingsButton,
                                             dashboard->termsLink,    dashboard->privacyLink};
    dashboard->loginButton->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dashboard->loginButton; }));
    std::vector<wxWindow*> order = {wxWindow::FindFocus()};
    for (size_t i = 1; i < expected.size(); ++i) {
        wxWindow* before = wxWindow::FindFocus();
        before->Navigate(wxNavigationKeyEvent::IsForward);
        PumpUntil([&] { return wxWindow::FindFocus() != before; }, std::chrono::seconds(2));
        order.push_back(wxWindow::FindFocus());
    }
    EXPECT_EQ(order, expected);

    // Shown again from hidden, the camera button is the focused control.
    dashboard->Hide();
    Pump();
    App()->ShowDashboard();
    EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == dashboard->cameraButton; }));
}

TEST_F(DashboardTest, CloseHidesAndShowingAgainRefreshesTheAccountArea) {
    ASSERT_TRUE(ShowAndWait(dashboard));
    Click(dashboard->closeButton);
    ASSERT_TRUE(PumpUntil([&] { return !dashboard->IsShown(); }));
    EXPECT_FALSE(dashboard->IsBeingDeleted());

    SetSession("user-token", true);
    App()->ShowDashboard();
    ASSERT_TRUE(PumpUntil([&] { return dashboard->IsShown(); }));
    EXPECT_TRUE(dashboard->logoutButton->IsShown());

    // Shown and not minimised: only raised, the account area keeps the state of the last refresh.
    SetSession("guest-token", false);
    App()->ShowDashboard();
    Pump();
    EXPECT_TRUE(dashboard->logoutButton->IsShown());
    EXPECT_EQ(trace.Lines("dashboard "), (std::vector<std::string>{"shown", "raised"}));
}

TEST_F(DashboardTest, TitleLookFollowsActivation) {
    const wxColour active("#383a49"), inactive("#595c6b");
    dashboard->OnDeactivated();
    for (wxWindow* w : std::initializer_list<wxWindow*>{dashboard->titlePanel, dashboard->loginButton,
                                                       dashboard->logoutButton, dashboard->minimizeButton,
                                                       dashboard->closeButton})
        EXPECT_EQ(w->GetBackgroundColour(), inactive);
    dashboard->OnActivated();
    EXPECT_EQ(dashboard->titlePanel->GetBackgroundColour(), active);
    EXPECT_EQ(dashboard->closeButton->GetBackgroundColour(), active);
    EXPECT_EQ(dashboard->cameraButton->GetBackgroundColour(), wxColour("#f3f3f4"));
}

TEST_F(DashboardTest, FunctionButtonsQueueTheCameraAndBringTheSettingsForward) {
    Click(dashboard->cameraButton);
    EXPECT_TRUE(PumpUntil([&] { return !trace.Lines("event 11").empty(); }));

    OndixSettings* settings = GetSettingsWindow();
    ASSERT_FALSE(settings->IsShown());
    Click(dashboard->settingsButton);
    EXPECT_TRUE(PumpUntil([&] { return settings->IsShown(); }));
    Click(dashboard->settingsButton);  // does not toggle
    PumpFor(std::chrono::milliseconds(100));
    EXPECT_TRUE(settings->IsShown());
}

TEST_F(DashboardTest, FooterLinksOpenOnlyHttpsAndMailAddresses) {
    EXPECT_EQ(dashboard->termsLink->GetURL(), "https://www.example.com/ondix/en/terms.html");
    EXPECT_EQ(dashboard->privacyLink->GetURL(), "https://www.example.com/ondix/en/privacy.html");
    EXPECT_EQ(dashboard->termsLink->GetLabel(), "Terms of Service");

    auto follow = [&](const wxString& address) {
        dashboard->termsLink->SetURL(address);
        wxHyperlinkEvent event(dashboard->termsLink, dashboard->termsLink->GetId(), address);
        dashboard->termsLink->GetEventHandler()->ProcessEvent(event);
    };
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "http://www.example.com/terms",
                                "https://", "sh -c 'touch /tmp/x'", "", "https:///path", "https://host/a\nb"})
        follow(refused);
    follow("https://www.example.com/ondix/en/terms.html");
    ASSERT_TRUE(PumpUntil([&] { return env.processes->opened().size() == 1; }));
    follow("mailto:help@example.com");
    ASSERT_TRUE(PumpUntil([&] { return env.processes->opened().size() == 2; }));
    auto opened = env.processes->opened();
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"https://www.example.com/ondix/en/terms.html", "mailto:help@example.com"}));
}

// ---- the tray icon and its menu -----------------------------------------------------------------

namespace {

struct MenuLine {
    int id;
    std::string label;
    bool operator==(const MenuLine& o) const { return id == o.id && label == o.label; }
};
std::ostream& operator<<(std::ostream& out, const MenuLine& line) { return out << line.id << " " << line.label; }

std::vector<MenuLine> LinesOf(wxMenu* menu) {
    std::vector<MenuLine> lines;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        EXPECT_TRUE(item->GetHelp().empty());
        EXPECT_TRUE(item->IsEnabled());
        // What the item shows: its label, and the hot-key name in the shortcut column after a tab
        // and a blank. The menu binds no key: the name is display text only.
        wxString shown = item->GetItemLabel().BeforeFirst('\t');
        if (const wxString shortcut = ShortcutTextOf(item); !shortcut.empty()) shown += "\t " + shortcut;
        std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
        EXPECT_EQ(accel, nullptr) << shown;
        lines.push_back({item->IsSeparator() ? 0 : item->GetId(), shown.utf8_string()});
    }
    return lines;
}

// trayer, which gives the notification area a home on the bare X server.
class Tray {
public:
    Tray() {
        char* argv[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"), nullptr};
        if (::posix_spawn(&pid_, "/usr/bin/trayer", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
    }
    ~Tray() { testsupport::endProcess(pid_); }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = 0;
};

}  // namespace

TEST(TrayMenu, ItemsAndLabelsFollowTheSessionAndTheLanguage) {
    OndixTaskBarIcon icon(App());
    const wxString separator;
    SetSession("guest-token", false);

    UseCatalog("en");
    std::unique_ptr<wxMenu> menu(icon.CreatePopupMenu());
    EXPECT_EQ(LinesOf(menu.get()), (std::vector<MenuLine>{{TRAY_MENU_OPEN, "Open Ondix(&F)\t Ondix+F3"},
                                                           {0, ""},
                                                           {TRAY_MENU_CAMERA, "Camera(&C)\t Ondix+F5"},
                                                           {TRAY_MENU_SCREEN, "Screen(&S)\t Ondix+F1"},
                                                           {TRAY_MENU_SETTINGS, "Settings(&O)\t Ondix+F2"},
                                                           {0, ""},
                                                           {TRAY_MENU_LOGIN, "Sign in(&L)"},
                                                           {TRAY_MENU_QUIT, "Quit(&Q)\t Ondix+F4"}}));

    UseCatalog("ko");
    SetSession("user-token", true);
    menu.reset(icon.CreatePopupMenu());
    const auto lines = LinesOf(menu.get());
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], (MenuLine{TRAY_MENU_CAMERA, "카메라(&C)\t Ondix+F5"}));
    EXPECT_EQ(lines[6], (MenuLine{TRAY_MENU_LOGOUT, "로그아웃(&L)"}));
    EXPECT_EQ(lines[7], (MenuLine{TRAY_MENU_QUIT, "종료(&Q)\t Ondix+F4"}));
}

TEST(TrayMenu, IconSitsInTheTrayAndItsCommandsReachTheApplication) {
    Environment env;
    Trace trace;
    UseCatalog("en");
    Tray tray;
    ASSERT_TRUE(tray.started());
    ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, std::chrono::seconds(20)));

    auto* dashboard = new OndixDashboard("Ondix", wxDefaultPosition, wxSize(800, 600));
    App()->mainFrame = dashboard;
    SetThreadEventTarget(dashboard);
    App()->loginDialog = new OndixLogin(nullptr);
    App()->exitQuestion = new OndixDialog(nullptr, "quit?", "Ondix", wxOK | wxCANCEL | wxSTAY_ON_TOP);
    auto* icon = new OndixTaskBarIcon(App());
    App()->trayIcon = icon;
    wxBitmap bitmap;
    bitmap.CopyFromIcon(LoadAppIcon());
    ASSERT_TRUE(icon->SetIcon(wxBitmapBundle::FromBitmap(bitmap), "Ondix"));
    EXPECT_TRUE(icon->IsIconInstalled());

    auto command = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        icon->ProcessEvent(event);
    };
    wxTaskBarIconEvent leftUp(wxEVT_TASKBAR_LEFT_UP, icon);
    icon->ProcessEvent(leftUp);
    EXPECT_TRUE(PumpUntil([&] { return dashboard->IsShown(); }));
    command(TRAY_MENU_LOGIN);
    EXPECT_TRUE(PumpUntil([&] { return App()->loginDialog->IsShown(); }));
    command(TRAY_MENU_CAMERA);
    EXPECT_TRUE(PumpUntil([&] { return !trace.Lines("event 10").empty(); }));
    command(TRAY_MENU_SETTINGS);
    EXPECT_TRUE(PumpUntil([&] { return GetSettingsWindow()->IsShown(); }));
    command(TRAY_MENU_QUIT);
    EXPECT_TRUE(PumpUntil([&] { return trace.Lines("exit question shown").size() == 1; }));
    EXPECT_TRUE(App()->exitQuestion->IsShown());
    icon->RemoveIcon();
}

namespace {

// The letters, digits and "+" of a text, the rest dropped: the recognition reads the names in the
// menu's small grey print with or without blanks, and now and then a 1 as an l.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+') continue;
        if ((c == 'l' || c == 'I') && !out.empty() && out.back() == 'F') c = '1';
        out += c;
    }
    return out;
}

// The text tesseract reads in the part of a picture of the screen where the menu opens (below and
// to the right of the pointer), in black and white for the grey print, enlarged.
std::string ReadMenuArea(const std::string& picture) {
    const std::string large = picture + ".menu.png";
    // One thread each: on a loaded machine their OpenMP threads, spinning for one another, made a
    // reading of this small picture take most of a minute.
    auto converted = testsupport::runProcess({"convert", picture, "-crop", "600x320+150+150", "+repage", "-colorspace",
                                              "Gray", "-threshold", "80%", "-resize", "300%", large},
                                             std::chrono::seconds(30), {"OMP_THREAD_LIMIT=1", "MAGICK_THREAD_LIMIT=1"});
    if (converted.exitCode != 0) return {};
    auto read = testsupport::runProcess({"tesseract", large, "-", "-l", "eng", "--psm", "11"}, std::chrono::seconds(60),
                                        {"OMP_THREAD_LIMIT=1"});
    return read.exitCode == 0 ? read.output : std::string();
}

// True when every hot-key name stands whole in the text read: the program key's name and the key.
// The first letter of the grey "Ondix" is read as O, Q or G alike, so it is left out.
bool ShowsWholeNames(const std::string& seen) {
    for (const char* key : {"F3", "F5", "F1", "F2", "F4"})
        if (seen.find(std::string("ndix+") + key) == std::string::npos) return false;
    return true;
}

}  // namespace

// The opened tray menu as the user sees it, in each language: every hot-key name stands whole in
// the shortcut column (the program key and the key, not the key alone); closing the menu gives the
// foreground back to the window that had it, through the menu's own close event.
class OpenedTrayMenu : public ::testing::TestWithParam<std::string> {};

TEST_P(OpenedTrayMenu, ShowsWholeHotKeyNamesAndClosingGivesTheForegroundBack) {
    Environment env;
    Trace trace;
    Tray tray;
    ASSERT_TRUE(tray.started());
    ASSERT_TRUE(PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, std::chrono::seconds(20)));
    auto windows = std::make_shared<platform::FakeWindows>();
    platform::setWindows(windows);
    const platform::WindowHandle editor = windows->addWindow({});
    const platform::WindowHandle menuOwner = windows->addWindow({});

    auto* icon = new OndixTaskBarIcon(App());
    App()->trayIcon = icon;
    wxBitmap bitmap;
    bitmap.CopyFromIcon(LoadAppIcon());
    ASSERT_TRUE(icon->SetIcon(wxBitmapBundle::FromBitmap(bitmap), "Ondix"));
    SetSession("guest-token", false);
    const std::string dir = testsupport::binDir() + "/../screenshots";
    testsupport::makeDirs(dir);

    {
        const std::string language = GetParam();
        UseCatalog(language);
        windows->setForeground(editor);
        // The menu opens at the pointer.
        testsupport::runProcess({"xdotool", "mousemove", "--sync", "200", "200"}, std::chrono::seconds(10));
        const std::string picture = dir + "/tray_menu_" + language + ".png";
        const size_t opensBefore = trace.Lines("tray menu opened").size();
        std::string seen;
        bool opened = false;
        std::atomic<bool> closed{false};
        // While the menu holds the GUI thread in its own loop, a helper looks at the screen and
        // then closes the menu with Esc, as a user would. The test's process is killed after 120 s:
        // the helper's steps end well within that, and each says when it is over, so that a menu that
        // holds the test names the step it held.
        std::thread user([&] {
            const auto start = std::chrono::steady_clock::now();
            const auto elapsedMs = [&] {
                return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                  start).count());
            };
            opened = testsupport::waitFor([&] { return trace.Lines("tray menu opened").size() > opensBefore; },
                                          std::chrono::seconds(20));
            std::fprintf(stderr, "menu opened: %d after %ld ms\n", opened ? 1 : 0, elapsedMs());
            windows->setForeground(menuOwner);  // the menu took the foreground
            // Until it is painted; no new picture past 45 s, so that Esc has its time below.
            for (int attempt = 0; opened && attempt < 3 && elapsedMs() < 45000; ++attempt) {
                testsupport::runProcess({"import", "-window", "root", picture}, std::chrono::seconds(10));
                seen = Squeezed(ReadMenuArea(picture));
                std::fprintf(stderr, "screenshot %d at %ld ms\n", attempt + 1, elapsedMs());
                if (ShowsWholeNames(seen)) break;
            }
            // Esc until the menu has closed (a key sent while it was still coming up is lost; on a
            // loaded machine the menu may come up only after the wait above has given up).
            const auto giveUp = std::max(start + std::chrono::seconds(85),
                                         std::chrono::steady_clock::now() + std::chrono::seconds(15));
            while (!closed && std::chrono::steady_clock::now() < giveUp) {
                testsupport::runProcess({"xdotool", "key", "Escape"}, std::chrono::seconds(10));
                testsupport::waitFor([&] { return closed.load(); }, std::chrono::milliseconds(500));
            }
            // Said at once: a menu that never closes holds the test until its process is killed.
            if (!closed)
                std::fprintf(stderr, "the menu did not close on Esc within %ld ms (opened: %d)\n", elapsedMs(),
                             opened ? 1 : 0);
        });
        App()->ShowTrayMenu();  // returns once the menu has closed
        closed = true;
        user.join();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(ShowsWholeNames(seen)) << "read: " << seen;
        EXPECT_EQ(windows->foregroundWindow(), editor) << "the menu's close event gives the foreground back";
    }
    App()->trayIcon = nullptr;
    icon->RemoveIcon();
    delete icon;
}

INSTANTIATE_TEST_SUITE_P(TrayMenu, OpenedTrayMenu, ::testing::Values("en", "es", "ko", "vi"));
