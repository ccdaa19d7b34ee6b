// The OCR page: engines and their language lists, what a choice stores, the download button that
// follows the selected entry, the two recognition switches and the download through the updater.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/timer.h>

#include "features/controller/ScreenFeatureController.h"
#include "platform/core/processes.h"
#include "settings/SettingsPageList.h"
#include "settings/pages/OndixOCRPage.h"
#include "settings_test_env.h"
#include "shell/windows/OndixDialog.h"
#include "shell/config/ConfigKeys.h"
#include "shell/config/ConfigStore.h"

using namespace settingstest;

namespace {

// tessdata/langs.json with "ko" (its file missing) before "kor" (its file present), "vie" without
// a file list and an entry without a code.
void WriteLanguageList(const SettingsEnv& env) {
    testsupport::makeDirs(env.programFolder() + "/tessdata");
    testsupport::writeFile(env.programFolder() + "/tessdata/kor.traineddata", "x");
    testsupport::writeFile(env.programFolder() + "/tessdata/langs.json", R"json({"items": [
        {"code": "eng", "name": "English", "file": [{"path": "/tessdata", "name": "eng.traineddata"}]},
        {"code": "ko", "name": "Korean (old)", "file": [{"path": "/tessdata", "name": "ko.traineddata"}]},
        {"code": "kor", "name": "Korean", "file": [{"path": "/tessdata", "name": "kor.traineddata"}]},
        {"code": "vie", "name": "Vietnamese"},
        {"name": "No code", "file": [{"path": "/tessdata", "name": "none.traineddata"}]}
    ]})json");
}

}  // namespace

TEST(OcrPage, EngineSwitchRelistsAndTheButtonFollowsTheSelectedEntry) {
    SettingsEnv env("ko");
    WriteLanguageList(env);
    env.Start();
    env.ShowWindow();
    WriteConfigLong("/OCR/engine", 1);
    env.SelectPage(kOcrPage);
    auto* page = env.PageAt<OndixOCRPage>(kOcrPage);
    ASSERT_EQ(page->languageChoice->GetCount(), 5u);
    EXPECT_EQ(page->languageChoice->GetString(2), "kor - Korean");
    // Nothing stored: the interface language's default is shown, nothing is written.
    EXPECT_EQ(GetOcrLanguage(1), "");
    // "ko" and "kor" both match a stored "kor": the later wins, and its file is there.
    WriteConfigString("/OCR/Tesseract/language", "kor");
    page->LoadSettings();
    EXPECT_EQ(page->languageChoice->GetSelection(), 2);
    EXPECT_FALSE(page->downloadButton->IsShown());

    struct Case {
        int entry;
        const char* stored;
        bool button;
    };
    for (const Case& c : {Case{0, "eng", true}, Case{1, "ko", true}, Case{3, "vie", false}, Case{2, "kor", false}}) {
        Choose(page->languageChoice, c.entry);
        EXPECT_EQ(GetOcrLanguage(1), c.stored);
        EXPECT_EQ(page->languageChoice->GetSelection(), c.entry) << c.stored;
        EXPECT_EQ(page->downloadButton->IsShown(), c.button) << c.stored;
    }
    // An entry without a code matches nothing, even an empty stored language.
    Choose(page->languageChoice, 4);
    EXPECT_EQ(page->languageChoice->GetSelection(), wxNOT_FOUND);
    EXPECT_FALSE(page->downloadButton->IsShown());

    // The platform engine: its own list (none without the helper library), no button.
    Choose(page->engineChoice, 0);
    EXPECT_EQ(GetOcrEngine(), 0);
    EXPECT_EQ(page->languageChoice->GetCount(), 0u);
    EXPECT_FALSE(page->downloadButton->IsShown());
    // An engine the page does not know selects nothing; choosing one stores it.
    WriteConfigLong("/OCR/engine", 2);
    page->LoadSettings();
    EXPECT_EQ(page->engineChoice->GetSelection(), wxNOT_FOUND);
    Choose(page->engineChoice, 1);
    EXPECT_EQ(GetOcrEngine(), 1);
    EXPECT_EQ(page->languageChoice->GetCount(), 5u);
}

TEST(OcrPage, RecognitionSwitchesReachTheController) {
    SettingsEnv env;
    env.Start();
    env.ShowWindow();
    env.SelectPage(kOcrPage);
    auto* page = env.PageAt<OndixOCRPage>(kOcrPage);
    ScreenFeatureController* controller = ScreenFeatureController::Published();
    for (bool value : {true, false}) {
        SetCheck(page->ocrForMouseCheck, value);
        SetCheck(page->ocrForFocusCheck, !value);
        EXPECT_EQ(GetMonUseOcrForMouse(), value);
        EXPECT_EQ(GetMonUseOcrForFocus(), !value);
        EXPECT_EQ(controller->useOcrForMouse.load(), value);
        EXPECT_EQ(controller->useOcrForFocus.load(), !value);
    }
}

TEST(OcrPage, DownloadRunsTheUpdaterAndReportsItsExitCode) {
    SettingsEnv env("ko");
    WriteLanguageList(env);
    env.Start();
    platform::ElevationSettings elevation;
    elevation.helper = "/usr/bin/env";
    elevation.useHelperWhenRoot = true;
    platform::setProcesses(platform::makeSystemProcesses(elevation));
    env.ShowWindow();
    WriteConfigLong("/OCR/engine", 1);
    WriteConfigString("/OCR/Tesseract/language", "eng");
    env.SelectPage(kOcrPage);
    auto* page = env.PageAt<OndixOCRPage>(kOcrPage);
    ASSERT_TRUE(page->downloadButton->IsShown());

    const std::string updater = env.programFolder() + "/OndixUpdate";
    const std::string log = env.dir / "updater-args";
    const std::string go = env.dir / "go";
    struct Case {
        int exitCode;  // -1: no updater
        bool installs;
        bool success;
    };
    for (const Case& c : {Case{1, false, false}, Case{-1, false, false}, Case{0, false, true}, Case{0, true, true}}) {
        ::unlink(updater.c_str());
        ::unlink(go.c_str());
        if (App()->messageDialog) App()->messageDialog->Hide();
        if (c.exitCode >= 0) {
            const std::string install = c.installs ? "touch '" + env.programFolder() + "/tessdata/eng.traineddata'; " : "";
            testsupport::writeFile(updater, "#!/bin/sh\necho \"$@\" > '" + log + "'\nfor i in $(seq 200); do [ -e '" + go +
                                                "' ] && { " + install + "exit " + std::to_string(c.exitCode) +
                                                "; }; sleep 0.05; done\nexit 99\n");
            ::chmod(updater.c_str(), 0755);
        }
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { testsupport::writeFile(go, "go"); });
        timer.StartOnce(100);
        Click(page->downloadButton);
        timer.Stop();
        const wxString expected = wxString::FromUTF8(c.success ? "언어 데이터를 설치했습니다." : "언어 데이터를 다운로드하지 못했습니다.");
        EXPECT_TRUE(PumpUntil([&] { return env.MessageText() == expected; })) << c.exitCode << ": " << env.MessageText();
        EXPECT_EQ(env.MessageIsInformation(), c.success);
        if (c.exitCode >= 0) { EXPECT_EQ(testsupport::readFile(log), "--tesseract-lang=eng\n"); }
        // After a successful run the page reloads: the button goes once the files are there.
        EXPECT_EQ(page->downloadButton->IsShown(), !c.installs) << c.exitCode << " sel=" << page->languageChoice->GetSelection() << " stored=" << GetOcrLanguage(1);
    }
}
