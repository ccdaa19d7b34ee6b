// The updater's progress window in process under Xvfb: reports from another thread reach the
// controls on the GUI thread, and a job's completion closes the window there.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/thread.h>

#include "OndixUpdateMain.h"
#include "platform/core/paths.h"
#include "platform/fake/fake_paths.h"
#include "shell/config/ConfigStore.h"
#include "test_support.h"

namespace {

// Lets the GUI thread handle what was posted until `done` holds (at most 10 s).
template <class Pred>
bool PumpUntil(Pred done) {
    return testsupport::waitFor([&] {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        return done();
    });
}

struct Window {
    Window() : frame(new OndixUpdateMain("Ondix Update", wxSize(400, 160))) {
        frame->endProcess = [this](int code) {
            exitCode = code;
            onGuiThread = wxThread::IsMain();
        };
        frame->Show();
    }
    ~Window() { frame->Destroy(); }
    OndixUpdateMain* frame;
    std::atomic<int> exitCode{-100};
    std::atomic<bool> onGuiThread{false};
};

// The window carries the program's icon at its stored size, and the window manager is told of it.
TEST(UpdaterWindow, CarriesTheProgramsIcon) {
    Window w;
    const wxIconBundle icons = w.frame->GetIcons();
    ASSERT_FALSE(icons.IsEmpty());
    const wxIcon icon = icons.GetIconByIndex(0);
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetWidth(), 64);
    EXPECT_EQ(icon.GetHeight(), 64);
    std::string property;
    EXPECT_TRUE(PumpUntil([&] {
        property = testsupport::runProcess({"xprop", "-name", "Ondix Update", "_NET_WM_ICON"}).output;
        return property.find("Icon (64 x 64)") != std::string::npos;  // xprop draws the icon it finds
    })) << property.substr(0, 200);
}

TEST(UpdaterWindow, ReportsFromAnotherThreadReachTheControls) {
    Window w;
    EXPECT_TRUE(w.frame->overallLabel->GetLabel().empty());
    EXPECT_TRUE(w.frame->fileLabel->GetLabel().empty());
    EXPECT_EQ(w.frame->overallGauge->GetValue(), 0);

    std::thread([&] { w.frame->ReportProgress(37, -1); }).join();
    EXPECT_TRUE(w.frame->finalProgressShown) << "set on the calling thread at once";
    ASSERT_TRUE(PumpUntil([&] { return w.frame->overallLabel->GetLabel() == "37%"; }));
    EXPECT_EQ(w.frame->overallGauge->GetValue(), 37);
    EXPECT_TRUE(w.frame->fileLabel->GetLabel().empty()) << "a negative file percent leaves the lower pair";
    EXPECT_EQ(w.frame->fileGauge->GetValue(), 0);

    std::thread([&] { w.frame->ReportProgress(50, 0); }).join();
    ASSERT_TRUE(PumpUntil([&] { return w.frame->overallLabel->GetLabel() == "50%"; }));
    EXPECT_EQ(w.frame->fileLabel->GetLabel(), "0%");
    EXPECT_EQ(w.frame->fileGauge->GetValue(), 0);

    // On the GUI thread the controls change at once.
    w.frame->ReportProgress(60, 45);
    EXPECT_EQ(w.frame->overallLabel->GetLabel(), "60%");
    EXPECT_EQ(w.frame->fileLabel->GetLabel(), "45%");
    EXPECT_EQ(w.frame->fileGauge->GetValue(), 45);
}

TEST(UpdaterWindow, ALanguageJobsCompletionEndsTheProcessOnTheGuiThreadAndGivesUpTheConfigurationLock) {
    testsupport::TempDir data("ondix-updater-settings");
    auto paths = std::make_shared<platform::FakePaths>();
    paths->setLocalAppDataFolder(data.path());
    platform::setPaths(paths);
    for (bool installed : {true, false}) {
        CreateConfigLock();
        WriteConfigString("/kept", "1");
        wxString value;
        ASSERT_TRUE(ReadConfigString("/kept", value));
        Window w;
        w.frame->languageMode = true;
        std::thread([&] { w.frame->OnLanguageDone(installed); }).join();
        ASSERT_TRUE(PumpUntil([&] { return w.exitCode != -100; }));
        EXPECT_EQ(w.exitCode, installed ? 0 : 1);
        EXPECT_TRUE(w.onGuiThread);
        EXPECT_FALSE(ReadConfigString("/kept", value)) << "the configuration lock was given up";
    }
    platform::setPaths(nullptr);
}

TEST(UpdaterWindow, ClosedByTheUserBeforeTheJobEnded) {
    // No message either way; update mode ends with 0 (after the restart, which fails here: there
    // is no main program in the folder), language mode with 1.
    for (bool update : {true, false}) {
        testsupport::TempDir folder("ondix-updater-window");
        Window w;
        w.frame->updateMode = update;
        w.frame->languageMode = !update;
        w.frame->programFolder = folder.path();
        w.frame->Close();
        EXPECT_EQ(w.exitCode, update ? 0 : 1);
        EXPECT_TRUE(w.onGuiThread);
    }
}

TEST(UpdaterWindow, HasItsSizeAndEmptyControlsAtFirst) {
    Window w;
    EXPECT_EQ(w.frame->GetSize(), wxSize(400, 160));
    EXPECT_EQ(w.frame->overallGauge->GetRange(), 100);
    EXPECT_EQ(w.frame->fileGauge->GetRange(), 100);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
