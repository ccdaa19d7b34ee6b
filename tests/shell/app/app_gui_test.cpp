// The application in-process under Xvfb, with the fake platform back ends: thread events from
// worker threads, the message box from other threads, the exit question, the frame base, the
// whole start-up followed by the forced and the sign-in-screen paths, and the settings window's
// pages, which the start leaves to the program's idle moments or to the window's first opening.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/simplebook.h>
#include <wx/panel.h>

#include "OndixApp.h"
#include "app_gui_support.h"
#include "features/controller/ScreenFeatureController.h"
#include "features/input/HookActionQueue.h"
#include "key_script.h"
#include "platform/automation/accessibility_state.h"
#include "platform/fake/fake_accessibility_state.h"
#include "platform/fake/fake_desktop.h"
#include "platform/fake/fake_input_hooks.h"
#include "platform/fake/fake_paths.h"
#include "platform/fake/fake_screen.h"
#include "platform/fake/fake_windows.h"
#include "platform/core/desktop.h"
#include "platform/core/paths.h"
#include "platform/screen/input_hooks.h"
#include "platform/screen/screen.h"
#include "platform/screen/windows.h"
#include "settings/OndixSettings.h"
#include "settings/PageListView.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixGeneralPage.h"
#include "shell/config/ConfigStore.h"
#include "shell/app/OndixConductor.h"
#include "shell/windows/OndixDashboard.h"
#include "shell/windows/OndixDialog.h"
#include "shell/windows/OndixFrame.h"
#include "shell/windows/OndixTaskBarIcon.h"
#include "shell/app/ThreadEvents.h"
#include "test_support.h"

using apptest::App;
using apptest::Pump;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Trace;

namespace {

// A bare main frame that receives the thread events.
class ConductorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        conductor = new OndixConductor("Ondix", wxDefaultPosition, wxDefaultSize);
        App()->mainFrame = conductor;
        SetThreadEventTarget(conductor);
    }
    OndixConductor* conductor = nullptr;
    Trace trace;
};

}  // namespace

// ---- thread events ----------------------------------------------------------------------------

TEST_F(ConductorFixture, EventsFromWorkerThreadsRunOnTheGuiThreadInQueueOrder) {
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) QueueThreadEvent(CONDUCTOR_EVT_SHOW_INDICATOR, t * 1000 + i);
        });
    for (auto& w : workers) w.join();
    // The handler records only when it runs on the GUI thread.
    ASSERT_TRUE(PumpUntil([&] { return trace.Lines("event 42 ").size() == kThreads * kEach; }));
    std::map<int, int> next;
    for (const std::string& value : trace.Lines("event 42 ")) {
        const int v = std::stoi(value);
        EXPECT_EQ(v % 1000, next[v / 1000]++) << "thread " << v / 1000 << " out of order";
    }
}

TEST_F(ConductorFixture, HandlerCalledOffTheGuiThreadDoesNothing) {
    std::thread([&] {
        wxThreadEvent event(wxEVT_THREAD, CONDUCTOR_EVT_COPY_TEXT);
        event.SetString("from a worker");
        conductor->OnThreadEvent(event);
    }).join();
    EXPECT_TRUE(trace.Lines("event ").empty());
}

TEST_F(ConductorFixture, CentreForegroundWindowOnThePointer) {
    auto windows = std::make_shared<platform::FakeWindows>();
    auto screen = std::make_shared<platform::FakeScreen>();
    platform::setWindows(windows);
    platform::setScreen(screen);
    screen->setCursor({500, 400});
    const platform::WindowHandle handle = windows->addWindow({});

    struct Case {
        platform::WindowState state;
        bool cursorReadable;
        bool moved;
        platform::Point position;
    };
    std::size_t handled = 0;
    for (const Case& c : {Case{platform::WindowState::Normal, true, true, {350, 301}},
                          Case{platform::WindowState::Maximized, true, false, {}},
                          Case{platform::WindowState::Minimized, true, false, {}},
                          Case{platform::WindowState::Normal, false, false, {}}}) {
        platform::FakeWindows::Window w;
        w.rect = platform::Rect::fromSize(10, 20, 301, 199);
        w.state = c.state;
        windows->setWindow(handle, w);
        windows->setForeground(handle);
        screen->setCursorUnreadable(!c.cursorReadable);
        windows->clearCalls();
        QueueThreadEvent(CONDUCTOR_EVT_CENTRE_FOREGROUND_WINDOW);
        ASSERT_TRUE(PumpUntil([&] { return trace.Lines("event 43 ").size() == handled + 1; }));
        ++handled;
        platform::FakeWindows::Window after;
        windows->window(handle, after);
        if (c.moved) {
            // 301 x 199: the left edge 150 and the top edge 99 pixels before the pointer.
            EXPECT_EQ(after.rect, platform::Rect::fromSize(c.position.x, c.position.y, 301, 199));
        } else {
            EXPECT_EQ(after.rect, w.rect);
        }
    }
}

TEST_F(ConductorFixture, CopyTextPutsPlainTextOnTheClipboard) {
    QueueThreadEvent(CONDUCTOR_EVT_COPY_TEXT, wxString(L"복사 copy"));
    ASSERT_TRUE(PumpUntil([&] { return !trace.Lines("event 44").empty(); }));
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), wxString(L"복사 copy"));
}

namespace {

// Runs the toolkit's events until the top-level window's showing has finished: the display has
// mapped it and the toolkit has taken the notice (which clears the withdrawn state in the same
// dispatch); false on the timeout. A window hidden before that notice comes is marked shown again
// by the toolkit when it does.
bool PumpUntilMapped(wxWindow* window) {
    return PumpUntil([window] {
        GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window->GetHandle()));
        return native && gdk_window_is_visible(native) && !(gdk_window_get_state(native) & GDK_WINDOW_STATE_WITHDRAWN);
    });
}

}  // namespace

// ---- the message box ---------------------------------------------------------------------------

TEST(Commands, MessagesFromOtherThreadsReplaceEachOtherInOneDialog) {
    auto* dialog = new OndixErrorDialog(nullptr, wxString(), "Ondix", wxOK | wxICON_ERROR | wxSTAY_ON_TOP);
    App()->messageDialog = dialog;

    std::thread([] {
        App()->ShowMessage("first", true);
        App()->ShowMessage("second", true);
    }).join();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown() && dialog->GetMessageText() == "second"; }));
    EXPECT_FALSE(dialog->showsInformation) << "a message over a shown one has the error picture";

    // Hidden before its showing has finished, a dialog would be marked shown again when it does.
    ASSERT_TRUE(PumpUntilMapped(dialog));
    wxCommandEvent ok(wxEVT_BUTTON, dialog->okButton->GetId());
    dialog->OnOK(ok);
    EXPECT_FALSE(dialog->IsShown());

    std::thread([] { App()->ShowMessage("third", true); }).join();
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
    EXPECT_EQ(dialog->GetMessageText(), "third");
    EXPECT_TRUE(dialog->showsInformation);
}

// ---- the tray menu's focus return -----------------------------------------------------------------

// The window that was in the foreground when the tray menu opened (or the window a command brought
// forward since) gets the foreground back when the menu closes.
TEST(Commands, TrayMenuClosedGivesTheForegroundBack) {
    auto windows = std::make_shared<platform::FakeWindows>();
    platform::setWindows(windows);
    const platform::WindowHandle editor = windows->addWindow({});
    const platform::WindowHandle other = windows->addWindow({});
    windows->setForeground(other);

    App()->focusReturnWindow = editor;
    App()->OnTrayMenuClosed();
    EXPECT_EQ(windows->foregroundWindow(), editor);
    EXPECT_TRUE(windows->isTopOfStack(editor));

    // Nothing stored: the foreground stays where it is.
    windows->setForeground(other);
    windows->clearCalls();
    App()->focusReturnWindow = 0;
    App()->OnTrayMenuClosed();
    EXPECT_EQ(windows->foregroundWindow(), other);
    EXPECT_TRUE(windows->calls().empty());
}

// ---- the exit question ---------------------------------------------------------------------------

TEST(Quit, TwoRequestsLeaveOneQuestionAndCancelKeepsTheProgram) {
    Trace trace;
    auto* question = new OndixDialog(nullptr, "quit?", "Ondix", wxOK | wxCANCEL | wxICON_INFORMATION | wxSTAY_ON_TOP);
    App()->exitQuestion = question;
    App()->Quit(false);
    App()->Quit(false);
    ASSERT_TRUE(PumpUntil([&] { return trace.Lines("exit question shown").size() == 2; }));
    EXPECT_TRUE(question->IsShown());
    EXPECT_TRUE(static_cast<bool>(question->resultCallback));

    ASSERT_TRUE(PumpUntilMapped(question));
    wxCommandEvent cancel(wxEVT_BUTTON, question->cancelButton->GetId());
    question->OnCancel(cancel);
    Pump();
    EXPECT_FALSE(question->IsShown());
    EXPECT_TRUE(trace.Lines("shutdown").empty());
    EXPECT_EQ(App()->exitQuestion, question);
}

TEST(Quit, NothingHappensWithoutAnExitQuestion) {
    Trace trace;
    App()->Quit(false);
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_TRUE(trace.Lines().empty());
}

// ---- the frame base ------------------------------------------------------------------------------

namespace {

class LookRecordingFrame : public OndixFrame {
public:
    LookRecordingFrame() : OndixFrame(nullptr, "look", wxDefaultPosition, wxSize(200, 100)) {}
    void OnActivated() override { looks.push_back("active"); }
    void OnDeactivated() override { looks.push_back("inactive"); }
    std::vector<std::string> looks;
};
}  // namespace

TEST(Frame, CloseDestroysAPlainFrameAndOnlyHidesAHidingOne) {
    auto* plain = new OndixFrame(nullptr, "plain", wxDefaultPosition, wxSize(200, 100));
    auto* hiding = new OndixFrame(nullptr, "hiding", wxDefaultPosition, wxSize(200, 100));
    hiding->Bind(wxEVT_CLOSE_WINDOW, &HideOnClose);
    plain->Show();
    hiding->Show();
    // Closed before its showing has finished, a frame would be marked shown again when it does.
    ASSERT_TRUE(PumpUntilMapped(plain));
    ASSERT_TRUE(PumpUntilMapped(hiding));
    wxWindowID plainId = plain->GetId();
    plain->Close(true);
    hiding->Close(true);
    Pump();
    EXPECT_EQ(wxWindow::FindWindowById(plainId), nullptr);
    EXPECT_FALSE(hiding->IsShown());
    EXPECT_FALSE(hiding->IsBeingDeleted());
}

TEST(Frame, KeepActiveKeepsTheActiveLook) {
    auto* frame = new LookRecordingFrame;
    wxActivateEvent on(wxEVT_ACTIVATE, true), off(wxEVT_ACTIVATE, false);
    frame->ProcessWindowEvent(on);
    frame->ProcessWindowEvent(off);
    frame->keepActive = true;
    frame->ProcessWindowEvent(off);
    EXPECT_EQ(frame->looks, (std::vector<std::string>{"active", "inactive"}));
}

TEST(Frame, OnlyALeftDragOnTheFrameItselfMovesIt) {
    auto* frame = new OndixFrame(nullptr, "drag", wxDefaultPosition, wxSize(200, 100));
    auto* child = new wxPanel(frame);
    frame->Move(100, 100);
    struct Case {
        const char* name;
        bool left, right;
        bool fromChild;
        bool moves;
    };
    for (const Case& c : {Case{"left drag", true, false, false, true}, Case{"right drag", false, true, false, false},
                          Case{"child without capture", true, false, true, false}}) {
        frame->Move(100, 100);
        frame->dragged = false;
        frame->dragOffset = wxGetMousePosition() - wxPoint(300, 200);  // as if pressed there
        wxMouseEvent motion(wxEVT_MOTION);
        motion.SetLeftDown(c.left);
        motion.SetRightDown(c.right);
        motion.SetEventObject(c.fromChild ? static_cast<wxObject*>(child) : frame);
        frame->OnMotion(motion);
        EXPECT_EQ(frame->GetPosition(), c.moves ? wxPoint(300, 200) : wxPoint(100, 100)) << c.name;
        EXPECT_EQ(frame->dragged, c.moves) << c.name;
    }
}

// ---- the whole start-up ----------------------------------------------------------------------------

namespace {

// Fakes for the platform, a program folder and user data of the test's own, and the arguments.
class StartUpFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::makeDirs(dir / "prog");
        testsupport::makeDirs(dir / "data/Ondix");
        testsupport::makeDirs(dir / "home");
        ::symlink((testsupport::binDir() + "/locale").c_str(), (dir / "prog/locale").c_str());
        paths->setExecutablePath(dir / "prog/Ondix");
        paths->setLocalAppDataFolder(dir / "data");
        platform::setPaths(paths);
        platform::setDesktop(desktop);
        platform::setAccessibilityState(accessibility);
    }
    void StartWith(std::vector<std::string> args) {
        arguments = {"Ondix"};
        arguments.insert(arguments.end(), args.begin(), args.end());
        pointers.clear();
        for (std::string& a : arguments) pointers.push_back(a.data());
        App()->argc = static_cast<int>(pointers.size());
        App()->argv.Init(App()->argc, pointers.data());
        ASSERT_TRUE(App()->OnInit());
    }

    testsupport::TempDir dir{"ondix-app-start"};
    testsupport::ScopedEnv home{"HOME", dir / "home"};
    std::shared_ptr<platform::FakePaths> paths = std::make_shared<platform::FakePaths>();
    std::shared_ptr<platform::FakeDesktop> desktop = std::make_shared<platform::FakeDesktop>();
    std::shared_ptr<platform::FakeAccessibilityState> accessibility =
        std::make_shared<platform::FakeAccessibilityState>();
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
    Trace trace;
};

}  // namespace

TEST_F(StartUpFixture, ForcedQuitShutsTheControllerDownBeforeTheDialogs) {
    StartWith({});
    ASSERT_EQ(trace.Lines("started "), std::vector<std::string>{"normal"});
    ASSERT_NE(App()->controller, nullptr);
    EXPECT_TRUE(accessibility->screenReaderFlag());

    App()->CallAfter([] { App()->Quit(true); });
    wxTheApp->MainLoop();  // left by the shut-down's last step

    EXPECT_EQ(trace.Lines("shutdown "),
              (std::vector<std::string>{"1", "2", "9", "10", "7", "8", "11", "12", "13", "3", "4", "5", "6", "14",
                                        "15", "16"}));
    EXPECT_EQ(App()->controller, nullptr);
    EXPECT_EQ(App()->mainFrame, nullptr);
    EXPECT_EQ(App()->trayIcon, nullptr);
    EXPECT_EQ(App()->exitQuestion, nullptr);
    EXPECT_FALSE(accessibility->screenReaderFlag());
    // Nothing reads or writes a setting once the lock is gone.
    WriteConfigLong("/Text/size", 40);
    std::int32_t value = 0;
    EXPECT_FALSE(ReadConfigLong("/Text/size", value, 7));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(testsupport::readFile(dir / "data/Ondix/Ondix.ini").find("size=40") != std::string::npos);
}

// With "/hideOnStartup" set the dashboard stays hidden and the window the user was in gets the
// foreground and the keyboard focus back.
TEST_F(StartUpFixture, HiddenStartGivesTheForegroundBackToThePreviousWindow) {
    auto windows = std::make_shared<platform::FakeWindows>();
    platform::setWindows(windows);
    const platform::WindowHandle editor = windows->addWindow({});
    windows->setForeground(editor);
    testsupport::writeFile(dir / "data/Ondix/Ondix.ini", "hideOnStartup=1\r\n");

    StartWith({});
    ASSERT_EQ(trace.Lines("started "), std::vector<std::string>{"normal"});
    EXPECT_FALSE(App()->mainFrame->IsShown());
    EXPECT_TRUE(trace.Lines("dashboard").empty());
    EXPECT_EQ(windows->foregroundWindow(), editor);
    const auto calls = windows->calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const auto& call) { return call.op == "activate" && call.window == editor; }),
              1);
}

TEST_F(StartUpFixture, SignInScreenModeHasNoDashboardTrayOrQuestion) {
    desktop->setInputDesktopName("WinLogon");
    StartWith({"--ease-of-access"});
    ASSERT_EQ(trace.Lines("started "), std::vector<std::string>{"logon"});
    EXPECT_TRUE(IsLogonDesktopMode());
    EXPECT_NE(App()->mainFrame, nullptr);
    EXPECT_FALSE(App()->mainFrame->IsShown());
    EXPECT_EQ(App()->trayIcon, nullptr);
    EXPECT_EQ(App()->exitQuestion, nullptr);
    EXPECT_NE(App()->controller, nullptr);
    EXPECT_FALSE(accessibility->screenReaderFlag()) << "no screen-reader state in this mode";

    // A quit request does nothing here; toggling the dashboard neither.
    QueueThreadEvent(CONDUCTOR_EVT_QUIT);
    QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_DASHBOARD);
    ASSERT_TRUE(PumpUntil([&] {
        const auto events = trace.Lines("event ");
        return std::count(events.begin(), events.end(), "1 0") == 1 && std::count(events.begin(), events.end(), "6 0") == 1;
    }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_TRUE(trace.Lines("exit question").empty());
    EXPECT_TRUE(trace.Lines("dashboard").empty());
}

TEST_F(StartUpFixture, UnreadableInputDesktopFailsTheStart) {
    desktop->setInputDesktopName("");
    arguments = {"Ondix"};
    pointers = {arguments[0].data()};
    App()->argc = 1;
    App()->argv.Init(1, pointers.data());
    EXPECT_FALSE(App()->OnInit());
    EXPECT_TRUE(trace.Lines("started").empty());
}

// The catalog of the system's language, from the program folder whatever the current folder.
TEST_F(StartUpFixture, CatalogFollowsTheSystemLanguage) {
    testsupport::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        language("LANGUAGE", std::nullopt), lang("LANG", std::string("es_ES.UTF-8"));
    ASSERT_EQ(::chdir("/"), 0);
    StartWith({});
    EXPECT_EQ(App()->exitQuestion->GetMessageText(), wxString::FromUTF8("¿Desea salir de Ondix?"));
}

// A setting that cannot be saved is told in the program's message dialog, in the user's language,
// naming the settings file; the write comes from another thread, as the hot-keys' do.
TEST_F(StartUpFixture, ASettingThatCannotBeSavedIsToldInTheMessageDialog) {
    testsupport::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        language("LANGUAGE", std::nullopt), lang("LANG", std::string("es_ES.UTF-8"));
    StartWith({});
    std::filesystem::remove_all(dir / "data/Ondix");
    testsupport::writeFile(dir / "data/Ondix", "a file where the settings folder belongs");
    std::thread([] { WriteConfigLong("/Text/size", 40); }).join();
    OndixErrorDialog* dialog = App()->messageDialog;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dialog->IsShown(); }));
    // The dialog breaks the text into lines of its width.
    std::string shown = dialog->GetMessageText().utf8_string();
    std::replace(shown.begin(), shown.end(), '\n', ' ');
    EXPECT_EQ(shown,
              "No se pudo guardar la configuración. Compruebe que el disco tiene espacio libre y que se puede "
              "escribir en la carpeta de la configuración: " + (dir / "data/Ondix/Ondix.ini"));
}

TEST_F(StartUpFixture, LanguageWithoutCatalogFallsBackToEnglish) {
    testsupport::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt),
        language("LANGUAGE", std::nullopt), lang("LANG", std::string("fr_FR.UTF-8"));
    StartWith({});
    EXPECT_EQ(App()->exitQuestion->GetMessageText(), "Do you want to quit Ondix?");
}

// ---- the settings pages after the start ----------------------------------------------------------

namespace {

// The ways a user opens the settings window.
enum class Opening { DashboardButton, TrayItem, ProgramKeyAndF2, HotKeyThreadEvent };

std::string NameOf(const testing::TestParamInfo<Opening>& info) {
    switch (info.param) {
    case Opening::DashboardButton: return "DashboardButton";
    case Opening::TrayItem: return "TrayItem";
    case Opening::ProgramKeyAndF2: return "ProgramKeyAndF2";
    case Opening::HotKeyThreadEvent: return "HotKeyThreadEvent";
    }
    return "";
}

class SettingsOpenedAtOnce : public StartUpFixture, public testing::WithParamInterface<Opening> {};

// Runs the queued events (thread events, calls after) until the trace has `line`, with no idle
// moment of the toolkit in between.
bool RunQueuedEventsUntilTraced(const Trace& trace, const std::string& line) {
    return testsupport::waitFor(
        [&] {
            wxTheApp->ProcessPendingEvents();
            const auto lines = trace.Lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        },
        std::chrono::seconds(20));
}

}  // namespace

// Opened before the program was ever idle, the window builds its missing pages first: all nine, in
// list order, the General page selected and loaded from the store.
TEST_P(SettingsOpenedAtOnce, FindsEveryPageBuiltAndTheFirstOneLoaded) {
    testsupport::writeFile(dir / "data/Ondix/Ondix.ini", "[Mon]\r\nsubtitleMode=2\r\n");
    StartWith({});
    OndixSettings* settings = ExistingSettingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(settings->PagesBuilt()) << "the start builds the pages only when idle";
    ASSERT_EQ(settings->pageBook->GetPageCount(), 0u);
    auto* dashboard = dynamic_cast<OndixDashboard*>(App()->mainFrame);
    ASSERT_NE(dashboard, nullptr);

    switch (GetParam()) {
    case Opening::DashboardButton: {
        wxCommandEvent click(wxEVT_BUTTON, dashboard->settingsButton->GetId());
        click.SetEventObject(dashboard->settingsButton);
        dashboard->settingsButton->GetEventHandler()->ProcessEvent(click);
        break;
    }
    case Opening::TrayItem: {
        wxCommandEvent item(wxEVT_MENU, TRAY_MENU_SETTINGS);
        App()->trayIcon->ProcessEvent(item);
        break;
    }
    case Opening::ProgramKeyAndF2: {
        auto hooks = std::dynamic_pointer_cast<platform::FakeInputHooks>(platform::inputHooks());
        ASSERT_NE(hooks, nullptr);
        ASSERT_TRUE(testsupport::waitFor([&] { return hooks->keyboardHookCount() == 1; }));
        for (const platform::KeyboardEvent& e : hookstest::KeyEvents("Caps+ F2+ F2- Caps-")) hooks->feedKey(e);
        ASSERT_TRUE(KeyboardHookActions().WaitIdle(std::chrono::seconds(10)));
        ASSERT_TRUE(RunQueuedEventsUntilTraced(trace, "event 7 0"));
        break;
    }
    case Opening::HotKeyThreadEvent:
        QueueThreadEvent(CONDUCTOR_EVT_TOGGLE_SETTINGS);
        ASSERT_TRUE(RunQueuedEventsUntilTraced(trace, "event 7 0"));
        break;
    }

    EXPECT_TRUE(settings->IsShown());
    ASSERT_TRUE(settings->PagesBuilt());
    const auto& entries = SettingsPageEntries();
    ASSERT_EQ(settings->pageBook->GetPageCount(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(settings->pageBook->GetPageText(i), wxGetTranslation(entries[i].title)) << i;
    EXPECT_EQ(settings->pageBook->GetSelection(), kGeneralPage);
    auto* general = dynamic_cast<OndixGeneralPage*>(settings->Page(kGeneralPage));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->subtitleChoice->GetSelection(), 2) << "the General page shows what is stored";
    EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
}

INSTANTIATE_TEST_SUITE_P(Start, SettingsOpenedAtOnce,
                         testing::Values(Opening::DashboardButton, Opening::TrayItem, Opening::ProgramKeyAndF2,
                                         Opening::HotKeyThreadEvent),
                         NameOf);

namespace {

// How the program starts: normal with the dashboard shown, normal with it hidden, or on the
// sign-in screen (no dashboard).
enum class StartKind { DashboardShown, DashboardHidden, SignInScreen };

class PagesWhenIdle : public StartUpFixture, public testing::WithParamInterface<StartKind> {};

}  // namespace

// Left alone, the program builds the pages when idle (after the dashboard's first paint when it
// shows one), and the window stays hidden.
TEST_P(PagesWhenIdle, AreBuiltAfterTheStartAndTheWindowStaysHidden) {
    switch (GetParam()) {
    case StartKind::DashboardShown:
        StartWith({});
        break;
    case StartKind::DashboardHidden:
        testsupport::writeFile(dir / "data/Ondix/Ondix.ini", "hideOnStartup=1\r\n");
        StartWith({});
        break;
    case StartKind::SignInScreen:
        desktop->setInputDesktopName("WinLogon");
        StartWith({"--ease-of-access"});
        break;
    }
    OndixSettings* settings = ExistingSettingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_FALSE(settings->PagesBuilt());

    ASSERT_TRUE(PumpUntil([&] { return !trace.Lines("settings pages built").empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(settings->PagesBuilt());
    EXPECT_FALSE(settings->IsShown());
    EXPECT_EQ(settings->pageBook->GetSelection(), kGeneralPage);
    EXPECT_EQ(settings->pageList->GetSelection(), kGeneralPage) << "the list shows the page the book shows";
    const auto lines = trace.Lines();
    const auto painted = std::find(lines.begin(), lines.end(), "dashboard painted");
    if (GetParam() == StartKind::DashboardShown)
        EXPECT_LT(painted, std::find(lines.begin(), lines.end(), "settings pages built")) << "the dashboard first";
    else
        EXPECT_EQ(painted, lines.end()) << "no dashboard on the screen";
}

INSTANTIATE_TEST_SUITE_P(Start, PagesWhenIdle,
                         testing::Values(StartKind::DashboardShown, StartKind::DashboardHidden, StartKind::SignInScreen));

// The shut-down right after the start, before the program was ever idle: the window goes with the
// pages it has (none), every step runs and the main loop ends.
TEST_F(StartUpFixture, ShutDownRightAfterTheStartEndsCleanlyWithoutThePages) {
    StartWith({});
    ASSERT_FALSE(ExistingSettingsWindow()->PagesBuilt());
    std::size_t pagesAtShutDown = 99;
    App()->CallAfter([&] {
        pagesAtShutDown = ExistingSettingsWindow()->pageBook->GetPageCount();
        App()->Shutdown();
    });
    wxTheApp->MainLoop();  // left by the shut-down's last step

    EXPECT_LT(pagesAtShutDown, SettingsPageEntries().size());
    EXPECT_EQ(trace.Lines("shutdown "), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10",
                                                                  "11", "12", "13", "14", "15", "16"}));
    EXPECT_EQ(ExistingSettingsWindow(), nullptr);
    PumpFor(std::chrono::milliseconds(100));  // idle moments after the window has gone build nothing
    EXPECT_TRUE(trace.Lines("settings pages built").empty());
}
